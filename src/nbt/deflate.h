#pragma once

// Whole-buffer DEFLATE in its three wrappings (raw, zlib, gzip), for records
// and blocks that are compressed or inflated in one piece. Reentrant: every
// thread keeps its own compressor per level and its own decompressor.

#include <QByteArray>

#include <cstddef>
#include <string>

namespace vxldeflate {

enum class Wrapper
{
    Raw,  // no header, no checksum
    Zlib, // 2-byte header, Adler-32 trailer
    Gzip, // 10-byte header and up, CRC-32 and size trailer
};

// zlib's scale: -1 (the default, 6), 0 (stored) to 9; above 9 the slower,
// tighter levels up to 12.
constexpr int kDefaultLevel = -1;

// Appends the compressed stream of input[0, length) to `out`. Empty input
// gives a valid stream of nothing. False (out as it was) for a level outside
// -1..12 or when memory runs out.
bool compress(Wrapper wrapper, int level, const char* input, size_t length, std::string& out);
bool compress(Wrapper wrapper, int level, const char* input, size_t length, QByteArray& out);

// Inflates the one stream at the start of input[0, length) and appends it to
// `out`; bytes after the stream's end are ignored. False (out as it was) for
// an empty, damaged or truncated stream, a failed checksum, a zlib stream
// that asks for a preset dictionary, or one that would inflate to more than
// `maxSize` bytes. `sizeHint`, when not 0, is the expected inflated size.
bool inflate(Wrapper wrapper, const char* input, size_t length, std::string& out, size_t maxSize,
             size_t sizeHint = 0);
bool inflate(Wrapper wrapper, const char* input, size_t length, QByteArray& out, size_t maxSize,
             size_t sizeHint = 0);

} // namespace vxldeflate
