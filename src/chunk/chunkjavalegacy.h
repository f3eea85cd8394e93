#pragma once

#include "chunk/chunk.h"

#include <QHash>

class TagByte;
class TagByteArray;
class TagInt;
class TagIntArray;
class TagList;
class TagLong;

// A Java Edition chunk before DataVersion 1451 (or without one): numeric
// block ids with 4-bit data, per section in `Level`/`Sections`.
//
// Section layout, block index i = y * 256 + z * 16 + x (low four bits each):
//   Blocks  4096 bytes   low 8 bits of the id
//   Add     2048 bytes   optional, bits 8-11 of the id (nibble i)
//   Data, SkyLight, BlockLight  2048 bytes each, nibble i
// Nibble i is in byte i / 2: the low nibble for even i (even x), the high
// nibble for odd i.
//
// The tree is the data: the section records point into it and `setBlock`
// writes straight into its arrays, so `tag` and `serialize` have nothing to
// write back.
class ChunkJavaLegacy : public Chunk
{
public:
    struct Section
    {
        TagCompound* section = nullptr;
        TagByte* Y = nullptr;
        TagByteArray* Blocks = nullptr;
        TagByteArray* Data = nullptr;
        TagByteArray* Add = nullptr;
        TagByteArray* SkyLight = nullptr;
        TagByteArray* BlockLight = nullptr;
        // The converter's output handlers: input cacheKey -> converted state
        // (owned by the conversion table).
        QHash<qint32, const BlockState*> conversionCache;
    };

    ChunkJavaLegacy(int x, int z, quint8 dimension);

    TagCompound* tag() override;
    QByteArray serialize() override;
    // The root's INT DataVersion, 0 when absent.
    int version() override;
    void parse() override;
    // A new empty chunk: Level with the tags `versionInfo` asks for and the
    // 16 sections, every array zero.
    void store() override;
    // y 0 to 255; an ID_DATA state whose version is the chunk's DataVersion,
    // or null where the section or its arrays are missing or of the wrong size.
    BlockState* blockAt(int x, int z, int y) override;
    // ID_DATA states only, y 0 to 255; creates missing sections and arrays.
    void setBlock(int x, int z, int y, const BlockState& block) override;

    // Pointers into the tree, none when absent.
    TagCompound* Level = nullptr;
    TagLong* InhabitedTime = nullptr;
    TagIntArray* HeightMap = nullptr;
    TagByteArray* Biomes = nullptr;
    TagList* Sections = nullptr;
    TagInt* DataVersion = nullptr;
    TagList* TileTicks = nullptr;
    qint32 dataVersion = 0;
    Section sections[16];

private:
    void reset();
    Section& ensureSection(int index);
};
