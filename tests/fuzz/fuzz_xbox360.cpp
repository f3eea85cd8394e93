// libFuzzer target for the Xbox 360 save and chunk containers over LZX
// (decompressSaveXbox360, decompressChunkXbox360, chunkDecompressorXbox360).
// The codec bridge is loaded with its built-in codec (no library file).
//
// A container that decodes must hold exactly the size its header states (the
// reader takes the low half of the 64-bit size field);
// a chunk that decodes must survive being compressed and decoded again.

#include "fuzzsupport.h"

#include "world/consolecodec.h"
#include "world/xmemcodecloader.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    initConsoleRle();
    if (XMemCodecLoader::load(QStringLiteral("/nonexistent/voxelry-fuzz/codec.dll")) != 0)
        std::abort();
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        QByteArray sample;
        for (int i = 0; i < 3000; ++i)
            sample.append(char(i % 7 == 0 ? 0xFF : (i / 50) & 0x7F));
        vxlfuzz::writeSeed(seeds, QStringLiteral("save"), compressSaveXbox360(sample));
        vxlfuzz::writeSeed(seeds, QStringLiteral("chunk_rle"), compressChunkXbox360(sample, true, false));
        vxlfuzz::writeSeed(seeds, QStringLiteral("chunk_plain"), compressChunkXbox360(sample.left(700), false, true));
        std::exit(0);
    }
    return 0;
}

namespace {

quint64 be(const uint8_t* p, int n)
{
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = vxlfuzz::bytes(data, size);

    const QByteArray save = decompressSaveXbox360(input);
    if (!save.isEmpty() && (size < 12 || quint64(save.size()) != be(data + 8, 4)))
        std::abort();

    bool runLength = false;
    const QByteArray chunk = decompressChunkXbox360(input, runLength);
    if (!chunk.isEmpty()) {
        bool again = false;
        if (decompressChunkXbox360(compressChunkXbox360(chunk, runLength, false), again) != chunk
            || again != runLength)
            std::abort();
    }
    chunkDecompressorXbox360(input);
    return 0;
}
