#include "nbt/deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace vxldeflate {

namespace {

constexpr int kMaxLevel = 12;
constexpr int kZlibDefaultLevel = 6;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Compressors are a few hundred KiB each at the higher levels: one per level
// that this thread used, made on first use and kept for the thread's life.
libdeflate_compressor* compressorFor(int level)
{
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, kMaxLevel + 1> cache;
    auto& slot = cache[size_t(level)];
    if (!slot)
        slot.reset(libdeflate_alloc_compressor(level));
    return slot.get();
}

libdeflate_decompressor* decompressor()
{
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    return d.get();
}

// Grows `out` by `extra` bytes without caring what they hold.
void grow(std::string& out, size_t extra) { out.resize(out.size() + extra); }
void grow(QByteArray& out, size_t extra) { out.resize(int(size_t(out.size()) + extra)); }
size_t maxContainer(const std::string&) { return std::string().max_size(); }
size_t maxContainer(const QByteArray&) { return size_t(std::numeric_limits<int>::max()) - 64; }

template <typename Out>
bool compressInto(Wrapper wrapper, int level, const char* input, size_t length, Out& out)
{
    if (level == -1)
        level = kZlibDefaultLevel;
    if (level < 0 || level > kMaxLevel)
        return false;
    libdeflate_compressor* c = compressorFor(level);
    if (!c)
        return false;
    size_t bound = 0;
    switch (wrapper) {
    case Wrapper::Raw: bound = libdeflate_deflate_compress_bound(c, length); break;
    case Wrapper::Zlib: bound = libdeflate_zlib_compress_bound(c, length); break;
    case Wrapper::Gzip: bound = libdeflate_gzip_compress_bound(c, length); break;
    }
    const size_t start = size_t(out.size());
    if (bound > maxContainer(out) - start)
        return false;
    grow(out, bound);
    char* dest = out.data() + start;
    size_t written = 0;
    switch (wrapper) {
    case Wrapper::Raw: written = libdeflate_deflate_compress(c, input, length, dest, bound); break;
    case Wrapper::Zlib: written = libdeflate_zlib_compress(c, input, length, dest, bound); break;
    case Wrapper::Gzip: written = libdeflate_gzip_compress(c, input, length, dest, bound); break;
    }
    // The bound always suffices; 0 would mean it did not.
    out.resize(decltype(out.size())(start + written));
    return written > 0;
}

// The size a gzip stream states in its trailer (the size modulo 2^32), when
// the stream fills the input exactly; 0 when unknown.
size_t gzipStatedSize(const char* input, size_t length)
{
    if (length < 18)
        return 0;
    const auto* t = reinterpret_cast<const unsigned char*>(input + length - 4);
    return size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
}

// How far this thread's streams inflated lately, in inflated bytes per
// input byte (sixteenths), for the first room tried when the caller knows
// no size. A stream that does not fit that room is inflated again from the
// start with four times the room, so the guess matters: chunk records of
// real worlds inflate 5 to 70 times (their NBT repeats names and zeros),
// and a fixed guess of four times the input inflated every one of them at
// least twice. The figure follows the largest recent expansion and sinks
// by a sixteenth with every stream that expands less, so one odd stream
// does not set it for long; it counts up to 64 times, past
// which the geometric retry takes over.
constexpr size_t kMinExpansion16 = 4 * 16;
constexpr size_t kMaxLearnedExpansion16 = 64 * 16;
thread_local size_t t_expansion16 = kMinExpansion16;

// The first room for a stream of `length` bytes without a size hint: four
// times the input, or a quarter more than the learned expansion where that
// is more, up to kMaxLearnedRoom (a large stream is not given hundreds of
// megabytes on the strength of the small ones before it).
constexpr size_t kMaxLearnedRoom = 2 << 20;
size_t learnedCapacity(size_t length, size_t maxSize)
{
    const size_t plain = length > maxSize / 4 ? maxSize : length * 4 + 1024;
    const size_t expansion16 = t_expansion16 + t_expansion16 / 4;
    if (plain >= kMaxLearnedRoom || length >= kMaxLearnedRoom / expansion16 * 16)
        return std::max(plain, std::min(maxSize, kMaxLearnedRoom));
    return std::max(plain, length * expansion16 / 16 + 1024);
}

void learnExpansion(size_t length, size_t produced)
{
    if (length == 0)
        return;
    const size_t seen = produced / length * 16 + (produced % length) * 16 / length + 1;
    const size_t sunk = t_expansion16 - t_expansion16 / 16;
    t_expansion16 = std::min(kMaxLearnedExpansion16, std::max(seen, sunk));
}

template <typename Out>
bool inflateInto(Wrapper wrapper, const char* input, size_t length, Out& out, size_t maxSize, size_t sizeHint)
{
    if (length == 0)
        return false;
    libdeflate_decompressor* d = decompressor();
    if (!d)
        return false;
    const size_t start = size_t(out.size());
    maxSize = std::min(maxSize, maxContainer(out) - start);
    // DEFLATE expands at most 1032 to 1 (a 258-byte match in 2 bits), so no
    // stream of `length` bytes can fill more than this: the room tried below
    // stays within what the input could really produce, whatever a damaged
    // size field or trailer claims.
    const size_t reach = length > (SIZE_MAX - 1024) / 1032 ? SIZE_MAX : length * 1032 + 1024;
    maxSize = std::min(maxSize, reach);
    if (sizeHint == 0 && wrapper == Wrapper::Gzip)
        sizeHint = gzipStatedSize(input, length);
    sizeHint = std::min(sizeHint, maxSize);
    // The first try fits the hint (one byte more, so that an exact fit is
    // not taken for too little room); each later one has four times the room.
    const bool learn = sizeHint == 0;
    size_t capacity = sizeHint ? sizeHint + 1 : learnedCapacity(length, maxSize);
    capacity = std::min(capacity, maxSize);
    for (;;) {
        grow(out, capacity);
        char* dest = out.data() + start;
        size_t produced = 0;
        size_t consumed = 0;
        libdeflate_result rc = LIBDEFLATE_BAD_DATA;
        switch (wrapper) {
        case Wrapper::Raw:
            rc = libdeflate_deflate_decompress_ex(d, input, length, dest, capacity, &consumed, &produced);
            break;
        case Wrapper::Zlib:
            rc = libdeflate_zlib_decompress_ex(d, input, length, dest, capacity, &consumed, &produced);
            break;
        case Wrapper::Gzip:
            rc = libdeflate_gzip_decompress_ex(d, input, length, dest, capacity, &consumed, &produced);
            break;
        }
        if (rc == LIBDEFLATE_SUCCESS) {
            out.resize(decltype(out.size())(start + produced));
            if (learn)
                learnExpansion(length, produced);
            return true;
        }
        out.resize(decltype(out.size())(start));
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= maxSize)
            return false;
        capacity = capacity > maxSize / 4 ? maxSize : capacity * 4;
    }
}

} // namespace

bool compress(Wrapper wrapper, int level, const char* input, size_t length, std::string& out)
{
    return compressInto(wrapper, level, input, length, out);
}

bool compress(Wrapper wrapper, int level, const char* input, size_t length, QByteArray& out)
{
    return compressInto(wrapper, level, input, length, out);
}

bool inflate(Wrapper wrapper, const char* input, size_t length, std::string& out, size_t maxSize, size_t sizeHint)
{
    return inflateInto(wrapper, input, length, out, maxSize, sizeHint);
}

bool inflate(Wrapper wrapper, const char* input, size_t length, QByteArray& out, size_t maxSize, size_t sizeHint)
{
    return inflateInto(wrapper, input, length, out, maxSize, sizeHint);
}

} // namespace vxldeflate
