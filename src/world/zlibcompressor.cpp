/*
 * Deflates and inflates blocks through vxldeflate, picking the raw or zlib wrapper from the raw
 * flag and passing the stored level unchanged.
 */
#include "world/zlibcompressor.h"

#include "nbt/deflate.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace leveldb {

ZlibCompressorBase::ZlibCompressorBase(char uniqueCompressionID, int compressionLevel, bool raw)
    : Compressor(uniqueCompressionID), compressionLevel(compressionLevel), raw(raw)
{
}

void ZlibCompressorBase::compressImpl(const char* input, size_t length, std::string& output) const
{
    const bool ok = vxldeflate::compress(raw ? vxldeflate::Wrapper::Raw : vxldeflate::Wrapper::Zlib,
                                         compressionLevel, input, length, output);
    assert(ok);
    (void)ok;
}

bool ZlibCompressorBase::decompress(const char* input, size_t length, std::string& output) const
{
    // Eight times the input, with the input capped at 64 MiB and the result floored at 64 KiB:
    // 10,000 bytes give 80,000, and 1,000 bytes give 65,536.
    const size_t guess = std::max(kDecompressMinGuess, std::min(length, kDecompressMinGuess * 1024) * kDecompressRatioGuess);
    return vxldeflate::inflate(raw ? vxldeflate::Wrapper::Raw : vxldeflate::Wrapper::Zlib, input, length, output,
                               std::numeric_limits<size_t>::max(), guess);
}

} // namespace leveldb
