// libFuzzer target for one Java Edition region chunk record, read the way a
// world reader takes it from a region file: length (4 bytes big-endian,
// counting the compression byte), compression type (1 gzip, 2 zlib), the
// compressed NBT, then the chunk built over the tree: every block of a few
// columns read and the chunk written back.

#include "fuzzsupport.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const quint32 length = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    const quint8 compression = data[4];
    if (length < 1 || length - 1 > size - 5 || (compression != 1 && compression != 2))
        return 0;
    const QByteArray nbt = gUncompress(vxlfuzz::bytes(data + 5, length - 1));
    if (nbt.isEmpty())
        return 0;

    const std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, nbt));
    if (!chunk)
        return 0;
    // Columns on both diagonals, every height the formats have.
    for (int c = 0; c < 16; c += 5) {
        for (int y = -64; y < 320; ++y) {
            delete chunk->blockAt(c, c, y);
            delete chunk->blockAt(15 - c, c, y);
        }
    }
    chunk->version();
    chunk->serialize();
    return 0;
}
