#pragma once

#include "chunk/chunkconsolebinary.h"

#include <QMap>

class TagByteArray;

// A legacy console chunk in the binary layout of header version 12, held as
// a `Level` compound. Unlike versions 8 to 11 (ChunkConsoleV8) a block is a
// 16-bit value: bits 4-15 the id, bits 0-3 the data; bit 15 marks a
// waterlogged block whose own id is then in bits 4-14. `Liquid` holds the
// liquid sharing a block's space in the same form (0 for none).
//
// Tree (children of `Level`): Version (BYTE 12), xPos, zPos (INT),
// LastUpdate, InhabitedTime (LONG), Blocks, Liquid (131072 bytes: 65536
// little-endian 16-bit values), SkyLight, BlockLight (32768 bytes of
// nibbles, see ChunkConsoleCodec), HeightMap, Biomes (256 bytes),
// TerrainPopulatedFlags (SHORT), then the trailing compound's tags.
// Value of block x, z, y: bytes 2 * ((x * 16 + z) * 256 + y) and the next.
//
// Binary chunk (big-endian unless noted):
//   0   2   header version (12)
//   2   4   xPos                 6   4   zPos
//   10  8   LastUpdate           18  8   InhabitedTime
//   26  2   D, length of the block region (little-endian)
//   28  32  sixteen section offsets (from offset 76)
//   60  16  sixteen section lengths in units of 256 bytes; 0: all air
//   76  D   block region
//           SkyLight, BlockLight: two layer storages each; tail
//
// Section s (y 16s to 16s + 15) at 76 + its offset:
//   0    128  64 cell words, 16-bit little-endian; word i * 16 + j * 4 + k is
//             the 4x4x4 cell at x 4i, z 4j, y 4k
//   128       cell data area, then zero bytes up to a multiple of 256 (at
//             least one)
// A word's bits 12-15 are its type t, bits 0-11 a value v; a cell's data
// starts at the data area + 4v:
//   0            uniform cell of value v, no liquid
//   2, 4, 6, 8   palette of 2^b values (16-bit little-endian, unused slots
//                0xFFFF), b = t / 2, then b bit planes of 8 bytes
//   3, 5, 7, 9   the same, then b planes of liquid palette indices
//   14           64 raw values (16-bit little-endian)
//   15           64 raw values, then 64 raw liquid values
//   others       unused: the cell stays 0
// Position m = x * 16 + z * 4 + y inside the cell; plane p holds bit p of
// every position's palette index, position m in plane byte m / 8 at bit
// 7 - m % 8 (most significant bit first).
//
// Threads: one thread at a time, like every chunk.
class ChunkConsoleV12 : public ChunkConsoleBinary
{
public:
    // One conversion cache entry of a section: the state to write, its
    // packedValue, and whether the entry owns the state (a waterlogged clone
    // made for this chunk, freed with the map); other states belong to the
    // conversion tables.
    struct SectionEntry
    {
        const BlockState* state = nullptr;
        qint32 packed = -1;
        quint8 ownsState = 0;
    };
    // Keyed by the input state's cacheKey. Entries are freed by the chunk
    // (store, destructor); callers never copy an owning entry out of a map
    // and keep it.
    using SectionMap = QMap<qint32, SectionEntry>;

    // `platform`: 2 Xbox 360, 3 PS3, 4 Wii U.
    ChunkConsoleV12(int x, int z, quint8 dimension, int platform);
    ~ChunkConsoleV12() override;

    // Replaces the tree by the chunk decoded from `data` (decompressed chunk
    // bytes). Any bounds failure leaves the root without children.
    void readBinary(const QByteArray& data);

    // The binary chunk; empty when Level has no BYTE Version 12, a fixed tag
    // is missing or of the wrong size, the block region would reach 65536
    // bytes (its 16-bit length and offsets cannot say that), or the trailing
    // tags cannot be written.
    QByteArray serialize() override;
    // Level's BYTE Version as a signed value; 12 without one.
    int version() override;
    void parse() override;
    // An empty chunk: Level with position, flags 2046, Version from
    // `versionInfo`, zero arrays and an empty TileTicks list.
    void store() override;
    // y 0-255; an ID_DATA state of version 12 whose `waterlogged` is 1 for
    // bit 15; null when Blocks is missing or of the wrong size.
    BlockState* blockAt(int x, int z, int y) override;
    // ID_DATA states, y 0-255: the value id * 16 + data (data 255, none, as
    // 0), with bit 15 and Liquid 0x0080 (water) when `waterlogged` is 1.
    // Creates Level, Blocks and Liquid when missing; leaves the chunk as it
    // is when an existing array has the wrong size.
    void setBlock(int x, int z, int y, const BlockState& block) override;
    // What setBlock writes for `block`, worked out once: the 16-bit value,
    // and bit 16 set when Liquid gets water; -1 for a state that is not
    // ID_DATA (setBlock writes nothing for it).
    static qint32 packedValue(const BlockState& block);
    // setBlock with a packedValue (-1: nothing is written).
    void setPacked(int x, int z, int y, qint32 packed);

    // `Liquid` in the tree (the tree owns it), null when absent; the other
    // pointers are ChunkConsoleBinary's.
    TagByteArray* liquid = nullptr;
    SectionMap sectionMaps[16];

    static constexpr int kValueArraySize = 131072; // 65536 16-bit values
    static constexpr int kMaxRegionSize = 65535;

private:
    void resetFields();
    void clearSectionMaps();
    // Writes every value of `section` in both arrays (0 where a cell holds
    // none); false when the section runs past the data.
    static bool readSection(const QByteArray& data, qint64 sectionAt, int section, char* blockValues,
                            char* liquidValues);
    static void writeSection(QByteArray& region, const char* blockValues, const char* liquidValues, int section);
};
