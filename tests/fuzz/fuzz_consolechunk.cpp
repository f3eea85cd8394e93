// libFuzzer target for the console chunks as the world hands them over after
// decompression: the NBT chunk (version 6), the binary chunks of header
// versions 8 to 11 and 12 (createChunk picks the class from the first bytes).
// The first input byte chooses the platform (its low seven bits modulo 3:
// 2 Xbox 360, 3 PS3, 4 Wii U) and, with its top bit, a write-back; the rest is the chunk.
// Blocks are read at one height per section of every column and over the
// whole height of a few columns; with the write-back one block is set and
// the chunk written back must build a chunk again.

#include "fuzzsupport.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkfactory.h"
#include "chunk/versioninfo.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        // Chunks our writers make: empty skeletons with a few blocks set.
        auto seed = [&](Chunk* chunk, int platform, int version, const QString& name) {
            chunk->versionInfo = versionInfoFromNumber(platform, version);
            chunk->store();
            for (int i = 0; i < 40; ++i)
                chunk->setBlock(i % 16, (i * 7) % 16, (i * 13) % 256, BlockState(quint16(1 + i % 5), quint8(i % 3)));
            const QByteArray bytes = chunk->serialize();
            vxlfuzz::writeSeed(seeds, name, QByteArray(1, char(platform - 2)) + bytes);
            vxlfuzz::writeSeed(seeds, name + QStringLiteral("_write"), QByteArray(1, char(0x80 | (platform - 2))) + bytes);
            delete chunk;
        };
        seed(new ChunkConsoleV8(3, -4, 0, 2), 2, 8, QStringLiteral("v8_xbox"));
        seed(new ChunkConsoleV8(3, -4, 0, 3), 3, 11, QStringLiteral("v11_ps3"));
        seed(new ChunkConsoleV12(3, -4, 0, 4), 4, 12, QStringLiteral("v12_wiiu"));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int platform = 2 + (data[0] & 0x7F) % 3;
    // Copied: the chunk may keep slices of its input.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    std::unique_ptr<Chunk> chunk(createChunk(3, -4, 0, platform, bytes));
    if (!chunk)
        return 0;
    // One height per section of every column, and every height of a few columns.
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            for (int y = (x * 5 + z * 3) % 16; y < 256; y += 16)
                delete chunk->blockAt(x, z, y);
    for (const int c : {0, 7, 15})
        for (int y = -1; y <= 256; ++y)
            delete chunk->blockAt(c, 15 - c, y);
    chunk->version();
    // Writing back costs four times the reading: only inputs whose first
    // byte has its top bit set take that path.
    if (!(data[0] & 0x80))
        return 0;
    chunk->setBlock(4, 5, 6, BlockState(1, 0));
    chunk->setBlock(15, 15, 255, BlockState(35, 14));
    delete chunk->blockAt(4, 5, 6);

    const QByteArray written = chunk->serialize();
    if (!written.isEmpty()) {
        std::unique_ptr<Chunk> again(createChunk(3, -4, 0, platform, written));
        if (!again)
            std::abort();
        delete again->blockAt(4, 5, 6);
    }
    return 0;
}
