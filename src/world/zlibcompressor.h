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
    // Deflate output is gathered in this many bytes at a time.
    static constexpr size_t kCompressBufferSize = 128 * 1024;
    // Inflate output is gathered in this many bytes at a time.
    static constexpr size_t kDecompressBufferSize = 64 * 1024;
    // The output's allocation starts at this many times the input's size and
    // doubles when full, growing by at most kDecompressMaxGrowth at once.
    static constexpr size_t kDecompressRatioGuess = 4;
    static constexpr size_t kDecompressMaxGrowth = 16 * 1024 * 1024;

    // zlib's level (-1 = its default, 0..9); `raw` selects raw deflate
    // (window bits -15) over the zlib wrapper (window bits 15).
    const int compressionLevel;
    const bool raw;

    ZlibCompressorBase(char uniqueCompressionID, int compressionLevel, bool raw);

    // Appends the deflate stream of input[0, length) to output (empty input
    // gives a short stream that inflates to nothing). Cannot fail with a valid
    // level; should zlib fail anyway (out of memory), it asserts in debug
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
