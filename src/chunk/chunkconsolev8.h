#pragma once

#include "chunk/chunkconsolebinary.h"

#include <QMap>

class TagByteArray;

// A legacy console chunk in the binary layout of header versions 8 to 11,
// held as a `Level` compound like a Java Edition chunk of that era. The
// world layer hands over the decompressed bytes; `readBinary` turns them into
// the tree and `serialize` writes the tree back in the binary layout.
//
// Tree (children of `Level`): Version (BYTE, the header version), xPos, zPos
// (INT), LastUpdate, InhabitedTime (LONG; none in version 8), Blocks (65536
// ids), Data, SkyLight, BlockLight (32768 bytes of nibbles), HeightMap,
// Biomes (256 bytes), TerrainPopulatedFlags (SHORT), then the trailing
// compound's tags (Entities, TileEntities, TileTicks, ...).
//
// Array order: block x, z, y has index ((h * 16 + x) * 16 + z) * 128 + y % 128
// with h = y / 128 (two halves of 128 heights; inside a half x slowest, y
// fastest); its nibbles share that index (see ChunkConsoleCodec).
//
// Binary chunk (big-endian unless noted):
//   0   2   header version (8 to 11)
//   2   4   xPos                 6   4   zPos
//   10  8   LastUpdate
//   18  8   InhabitedTime        (versions 9 to 11 only)
//   P       block storage y 0-127, block storage y 128-255
//           Data, SkyLight, BlockLight: two layer storages each
//           tail (ChunkConsoleCodec)
//
// Block storage (one half):
//   0     4        L: bytes that follow (unsigned 32-bit)
//   4     1024     cell index: 512 words, 16-bit little-endian; word
//                  i * 128 + j * 32 + k is the 4x4x4 cell at x 4i, z 4j, y 4k
//   1028  L - 1024 cell data
// A word whose low three bits are 111 is a uniform cell of id = word >> 8.
// Otherwise bits 0-1 are the type and (word >> 1) & 0x7FFE the cell's offset
// in the data area:
//   0: 2 ids, 64 1-bit indices (10 bytes)   1: 4 ids, 2-bit (20 bytes)
//   2: 16 ids, 4-bit (48 bytes)             3: 64 raw ids (64 bytes)
// Position n = x * 16 + z * 4 + y inside the cell; index n occupies bits
// n * b .. n * b + b - 1 counted from the least significant bit of the first
// index byte. Unused palette slots hold 0xFF. Raw cells start at a multiple
// of 4 bytes (their word would otherwise end in 111).
//
// Threads: one thread at a time, like every chunk.
class ChunkConsoleV8 : public ChunkConsoleBinary
{
public:
    // One conversion cache entry of a section: the state to write (the
    // conversion tables', never freed here) and its packedValue.
    struct SectionEntry
    {
        const BlockState* state = nullptr;
        qint32 packed = -1;
    };
    // Keyed by the input state's cacheKey.
    using SectionMap = QMap<qint32, SectionEntry>;

    // `platform`: 2 Xbox 360, 3 PS3, 4 Wii U.
    ChunkConsoleV8(int x, int z, quint8 dimension, int platform);
    ~ChunkConsoleV8() override;

    // Replaces the tree by the chunk decoded from `data` (decompressed
    // chunk bytes). Any bounds failure leaves the root without children.
    void readBinary(const QByteArray& data);

    // The binary chunk; empty when Level has no BYTE Version of 8 to 11, a
    // fixed tag is missing or of the wrong size, or the trailing tags
    // cannot be written.
    QByteArray serialize() override;
    // Level's BYTE Version as a signed value; 8 without one.
    int version() override;
    void parse() override;
    // An empty chunk: Level with position, flags 2046, Version from
    // `versionInfo`, zero arrays and an empty TileTicks list.
    void store() override;
    // y 0-255; an ID_DATA state of version `levelVersion`; null when the
    // arrays are missing or of the wrong size.
    BlockState* blockAt(int x, int z, int y) override;
    // ID_DATA states, y 0-255: the id's low 8 bits and the data's low 4
    // bits (data 255, none, as 0). Creates Level, Blocks and Data when
    // missing; leaves the chunk as it is when an existing array has the
    // wrong size.
    void setBlock(int x, int z, int y, const BlockState& block) override;
    // What setBlock writes for `block`, worked out once: the id's low 8 bits
    // and, above them, the data's low 4 bits; -1 for a state that is not
    // ID_DATA (setBlock writes nothing for it).
    static qint32 packedValue(const BlockState& block);
    // setBlock with a packedValue (-1: nothing is written).
    void setPacked(int x, int z, int y, qint32 packed);

    // `Data` in the tree (the tree owns it), null when absent; the other
    // pointers are ChunkConsoleBinary's.
    TagByteArray* dataNibbles = nullptr;
    qint32 levelVersion = 8;
    SectionMap sectionMaps[16];

    static constexpr int kBlockCount = 65536;

private:
    void resetFields();
    bool readBlockStorage(const QByteArray& data, qint64& pos, int half, char* out) const;
    static void writeBlockStorage(QByteArray& out, const char* ids, int half);
};
