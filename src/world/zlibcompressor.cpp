#include "world/zlibcompressor.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <memory>

namespace leveldb {

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;

// zlib counts in uInt; longer inputs are fed in slices of at most this size.
constexpr size_t kMaxSlice = UINT_MAX;

// Hands the next slice of the input to the stream when it has used the last.
void refillInput(z_stream& stream, const unsigned char*& next, size_t& remaining)
{
    if (stream.avail_in == 0 && remaining > 0) {
        const size_t slice = std::min(remaining, kMaxSlice);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(slice);
        next += slice;
        remaining -= slice;
    }
}

} // namespace

ZlibCompressorBase::ZlibCompressorBase(char uniqueCompressionID, int compressionLevel, bool raw)
    : Compressor(uniqueCompressionID), compressionLevel(compressionLevel), raw(raw)
{
}

void ZlibCompressorBase::compressImpl(const char* input, size_t length, std::string& output) const
{
    const size_t start = output.size();

    z_stream stream{};
    int res = deflateInit2(&stream, compressionLevel, Z_DEFLATED, raw ? -kWindowBits : kWindowBits,
                           kMemLevel, Z_DEFAULT_STRATEGY);
    assert(res == Z_OK);
    if (res != Z_OK)
        return;

    output.reserve(start + deflateBound(&stream, static_cast<uLong>(length)));

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCompressBufferSize]);
    auto resetBuffer = [&] {
        stream.next_out = buffer.get();
        stream.avail_out = static_cast<uInt>(kCompressBufferSize);
    };
    auto appendBuffer = [&] {
        output.append(reinterpret_cast<const char*>(buffer.get()), kCompressBufferSize - stream.avail_out);
        resetBuffer();
    };
    resetBuffer();

    const unsigned char* next = reinterpret_cast<const unsigned char*>(input);
    size_t remaining = length;
    bool ok = true;

    // All input, without flushing; the buffer goes to output whenever full.
    while (remaining > 0 || stream.avail_in > 0) {
        refillInput(stream, next, remaining);
        if (stream.avail_out == 0)
            appendBuffer();
        res = deflate(&stream, Z_NO_FLUSH);
        assert(res == Z_OK);
        if (res != Z_OK) {
            ok = false;
            break;
        }
    }

    // Finish: there is always room in the buffer when deflate is called, so
    // every call makes progress and Z_OK means "more to come".
    while (ok) {
        if (stream.avail_out == 0)
            appendBuffer();
        const int deflateRes = deflate(&stream, Z_FINISH);
        if (deflateRes == Z_STREAM_END)
            break;
        assert(deflateRes == Z_OK);
        if (deflateRes != Z_OK)
            ok = false;
    }

    if (ok)
        output.append(reinterpret_cast<const char*>(buffer.get()), kCompressBufferSize - stream.avail_out);
    else
        output.resize(start);
    deflateEnd(&stream);
}

bool ZlibCompressorBase::decompress(const char* input, size_t length, std::string& output) const
{
    z_stream stream{};
    if (inflateInit2(&stream, raw ? -kWindowBits : kWindowBits) != Z_OK)
        return false;

    // The output's allocation starts at a guess from the input's size and
    // grows geometrically, by at most kDecompressMaxGrowth at once: a block
    // is moved a few times at most, and memory follows what the stream
    // really holds. Inflate itself works in a buffer of a fixed size.
    const size_t start = output.size();
    output.reserve(start + std::min(length, kDecompressMaxGrowth / kDecompressRatioGuess) * kDecompressRatioGuess);

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kDecompressBufferSize]);
    const unsigned char* next = reinterpret_cast<const unsigned char*>(input);
    size_t remaining = length;
    bool ok = false;

    // Every call gets an empty buffer, so a call that can make no progress
    // (Z_BUF_ERROR, negative) means the input ran out before the stream's end:
    // the loop always ends.
    for (;;) {
        refillInput(stream, next, remaining);
        stream.next_out = buffer.get();
        stream.avail_out = static_cast<uInt>(kDecompressBufferSize);
        const int res = inflate(&stream, Z_NO_FLUSH);
        if (res == Z_NEED_DICT || res < 0)
            break;
        const size_t produced = kDecompressBufferSize - stream.avail_out;
        if (output.capacity() - output.size() < produced)
            output.reserve(output.size() + std::min(output.size() - start + produced, kDecompressMaxGrowth));
        output.append(reinterpret_cast<const char*>(buffer.get()), produced);
        if (res == Z_STREAM_END) {
            ok = true;
            break;
        }
    }
    inflateEnd(&stream);
    if (!ok)
        output.resize(start);
    return ok;
}

} // namespace leveldb
