// libFuzzer target for the Bedrock chunk record bundle: the chunk built from
// the bundle (createChunk, platform 1, chunk 0,0 of the overworld, key prefix
// eight zero bytes), every block of every sub-chunk it holds read, one block
// set, and the chunk written back; the written bundle must build a chunk
// again.

#include "fuzzsupport.h"

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkfactory.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Copied: the chunk may keep slices of its input in the tree.
    const QByteArray bundle(reinterpret_cast<const char*>(data), int(size));
    std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 1, bundle));
    if (!chunk)
        return 0;
    auto* bedrock = static_cast<ChunkBedrock*>(chunk.get());
    bedrock->parse();
    bool any = false;
    for (int s = 0; s < ChunkBedrock::kSubChunks; ++s) {
        const SubChunk& entry = bedrock->subChunks[s];
        if (!entry.section)
            continue;
        any = true;
        const int base = int(qint8(quint8(s))) * 16;
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = 0; y < 16; ++y)
                    delete chunk->blockAt(x, z, base + y);
    }
    // The edges of the height range and beyond it.
    for (const int y : {-2033, -2032, -64, -1, 0, 255, 256, 319, 2030, 2031})
        delete chunk->blockAt(3, 7, y);
    if (any || size % 2)
        chunk->setBlock(1, 2, 3, BlockState::fromName(QByteArrayLiteral("stone"), 255));
    chunk->version();

    const QByteArray written = chunk->serialize();
    if (!written.isEmpty()) {
        std::unique_ptr<Chunk> again(createChunk(0, 0, 0, 1, written));
        if (!again)
            std::abort();
        delete again->blockAt(1, 2, 3);
    }
    return 0;
}
