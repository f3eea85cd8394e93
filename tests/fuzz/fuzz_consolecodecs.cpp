// libFuzzer target for the PS3 and Wii U save and chunk codecs (zlib based).
// The first input byte chooses the codec; the rest is the payload. A save or
// chunk that decodes must come out at the size its header states and survive
// being compressed and decoded again.

#include "fuzzsupport.h"

#include "world/consolecodec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    initConsoleRle();
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        QByteArray sample;
        for (int i = 0; i < 3000; ++i)
            sample.append(char(i % 7 == 0 ? 0xFF : (i / 50) & 0x7F));
        vxlfuzz::writeSeed(seeds, QStringLiteral("ps3_save"), QByteArray(1, '\0') + compressSavePs3(sample));
        vxlfuzz::writeSeed(seeds, QStringLiteral("ps3_chunk"), QByteArray(1, '\1') + compressChunkPs3(sample, true, false));
        vxlfuzz::writeSeed(seeds, QStringLiteral("wiiu_save"), QByteArray(1, '\2') + compressSaveWiiU(sample));
        vxlfuzz::writeSeed(seeds, QStringLiteral("wiiu_chunk"), QByteArray(1, '\3') + compressChunkWiiU(sample.left(900), false, true));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray payload = vxlfuzz::bytes(data + 1, size - 1);
    bool runLength = false;
    bool again = false;
    switch (data[0] % 4) {
    case 0: {
        const QByteArray save = decompressSavePs3(payload);
        if (!save.isEmpty() && decompressSavePs3(compressSavePs3(save)) != save)
            std::abort();
        break;
    }
    case 1: {
        const QByteArray chunk = decompressChunkPs3(payload, runLength);
        if (!chunk.isEmpty()
            && (decompressChunkPs3(compressChunkPs3(chunk, runLength, false), again) != chunk || again != runLength))
            std::abort();
        chunkDecompressorPs3(payload);
        break;
    }
    case 2: {
        const QByteArray save = decompressSaveWiiU(payload);
        if (!save.isEmpty() && decompressSaveWiiU(compressSaveWiiU(save)) != save)
            std::abort();
        break;
    }
    default: {
        const QByteArray chunk = decompressChunkWiiU(payload, runLength);
        if (!chunk.isEmpty()
            && (decompressChunkWiiU(compressChunkWiiU(chunk, runLength, false), again) != chunk || again != runLength))
            std::abort();
        chunkDecompressorWiiU(payload);
        break;
    }
    }
    return 0;
}
