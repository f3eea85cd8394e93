#pragma once

#include <leveldb/compressor.h>

#include <cstddef>
#include <string>

// The block compressors of Bedrock world databases, handed to the store
// through leveldb::Options::compressors. A block's trailer byte names the
// compressor: 2 for zlib-wrapped deflate (2-byte header, Adler-32 trailer),
// 4 for raw deflate (no header, no checksum).
//
// Both are stateless apart from the statistics counters of the base class:
// the store calls them from its background thread and from every reading
// thread at once.
namespace leveldb {

class ZlibCompressorBase : public Compressor
{
public:
    // A block inflates into room for this many times its compressed size
    // (at least kDecompressMinGuess bytes); when that is too little the room
    // grows fourfold and the block is inflated again.
    static constexpr size_t kDecompressRatioGuess = 8;
    static constexpr size_t kDecompressMinGuess = 64 * 1024;

    // zlib's level scale (-1 = the default, 6; 0..9, and up to 12 for the
    // slowest, tightest); `raw` selects raw deflate over the zlib wrapper.
    const int compressionLevel;
    const bool raw;

    ZlibCompressorBase(char uniqueCompressionID, int compressionLevel, bool raw);

    // Appends the deflate stream of input[0, length) to output (empty input
    // gives a short stream that inflates to nothing). Cannot fail with a valid
    // level; should it fail anyway (out of memory), it asserts in debug
    // builds and otherwise leaves output as it was, so the store writes the
    // block uncompressed.
    void compressImpl(const char* input, size_t length, std::string& output) const override;

    // Appends the inflated bytes to output. False for a damaged, truncated or
    // empty stream, for a stream of the other kind (zlib given to raw and the
    // reverse) and for one that asks for a preset dictionary; output is then
    // as it was. Bytes after the end of the stream are ignored.
    bool decompress(const char* input, size_t length, std::string& output) const override;
    using Compressor::decompress;
};

// zlib-wrapped deflate, trailer id 2.
class ZlibCompressor : public ZlibCompressorBase
{
public:
    static constexpr char kId = 2;
    explicit ZlibCompressor(int compressionLevel = -1)
        : ZlibCompressorBase(kId, compressionLevel, false)
    {
    }
};

// Raw deflate, trailer id 4.
class ZlibCompressorRaw : public ZlibCompressorBase
{
public:
    static constexpr char kId = 4;
    explicit ZlibCompressorRaw(int compressionLevel = -1)
        : ZlibCompressorBase(kId, compressionLevel, true)
    {
    }
};

} // namespace leveldb
