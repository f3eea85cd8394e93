// libFuzzer target for the LZX stream decoder (LzxDecoder). The first two
// input bytes choose the output capacity (big-endian, times 4, so that
// streams that need more room than they are given are exercised too); the
// rest is the stream. The decoder must never write past the capacity, and a
// success must fit it and match the size the frames declare.

#include "fuzzsupport.h"

#include "world/consolecodec.h"
#include "world/lzxdecoder.h"
#include "world/lzxencoder.h"
#include "world/xmemcodecloader.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        if (XMemCodecLoader::load(QStringLiteral("/nonexistent/voxelry-fuzz/codec.dll")) != 0)
            std::abort();
        // Streams of our encoder, with exactly the room they need and with
        // less; one spans two frames.
        int n = 0;
        for (const int length : {40, 2000, 40000}) {
            QByteArray source;
            for (int i = 0; i < length; ++i)
                source.append(char((i * i / 97) & 0x3F));
            QByteArray stream(int(LzxEncoder::worstCaseSize(length)), '\0');
            const qint64 streamSize = lzxCompress(stream, source.constData(), length);
            if (streamSize < 0)
                std::abort();
            for (const int room : {length, length / 2}) {
                QByteArray seed;
                seed.append(char((room / 4 + 1) >> 8)).append(char((room / 4 + 1) & 0xFF));
                seed.append(stream.left(int(streamSize)));
                vxlfuzz::writeSeed(seeds, QStringLiteral("stream%1").arg(n++), seed);
            }
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int64_t capacity = int64_t(data[0] << 8 | data[1]) * 4;
    const uint8_t* stream = data + 2;
    const int64_t streamSize = int64_t(size) - 2;
    // Exactly `capacity` bytes on the heap: a write past it is a sanitizer report.
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    const int64_t declared = LzxDecoder::declaredSize(stream, streamSize);
    const int64_t written = LzxDecoder::decode(stream, streamSize, out.data(), capacity);
    if (written > capacity || written < -1)
        std::abort();
    if (written >= 0 && written != declared)
        std::abort();
    return 0;
}
