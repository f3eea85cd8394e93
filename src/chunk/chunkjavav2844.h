#pragma once

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/conversioncache.h"

#include <QVector>
#include <memory>

class TagByte;
class TagByteArray;
class TagInt;
class TagList;
class TagLong;
class TagLongArray;
class TagString;

// A Java Edition chunk of DataVersion 2844 and later: no Level wrapper;
// `sections` at the root, each with `block_states` (palette + data) and
// `biomes` (palette + data). A new chunk has sections -4 to 19 (y -64 to 319).
//
// Block indices use the padded packed layout of ChunkJavaV1451 always, and
// the same in-memory order (x * 256 + z * 16 + y). Biomes are kept as tags
// only: the converter's handlers read and write them.
class ChunkJavaV2844 : public Chunk
{
public:
    struct Section
    {
        TagCompound* section = nullptr;
        TagByte* Y = nullptr;
        TagCompound* block_states = nullptr;
        TagList* blockPalette = nullptr;      // block_states/palette
        TagLongArray* blockData = nullptr;    // block_states/data
        TagCompound* biomes = nullptr;
        TagList* biomePalette = nullptr;      // biomes/palette
        TagLongArray* biomeData = nullptr;    // biomes/data
        TagByteArray* SkyLight = nullptr;
        TagByteArray* BlockLight = nullptr;
        QVector<BlockState> palette;
        std::unique_ptr<quint16[]> indices; // 4096 entries, or none (all 0) with one state
        bool changed = false;
        // The converter's output handlers: the section holds converted blocks
        // (or biomes), and the conversions already made for it.
        bool used = false;
        ConversionCache conversionCache;
        quint16 airIndex = 0xFFFF;
        // Biome cell -> position in `biomePalette`, cell index y * 16 + z * 4 + x
        // (4 x 4 x 4 cells); written by the converter's output handlers.
        quint16 biomeCells[64] = {};
    };

    // Column arrays of heightMaps, in this order.
    enum HeightMapKind { MOTION_BLOCKING_MAP = 0, MOTION_BLOCKING_NO_LEAVES_MAP, OCEAN_FLOOR_MAP, WORLD_SURFACE_MAP };

    ChunkJavaV2844(int x, int z, quint8 dimension);
    ~ChunkJavaV2844() override;

    TagCompound* tag() override;
    QByteArray serialize() override;
    // The root's INT DataVersion, 3463 when absent.
    int version() override;
    void parse() override;
    // A new empty chunk with the 24 sections -4 to 19.
    void store() override;
    // y -2032 to 2030: a copy of the palette entry, or null.
    BlockState* blockAt(int x, int z, int y) override;
    // NAME_STATES states only; creates the section when missing.
    void setBlock(int x, int z, int y, const BlockState& block) override;

    void writeSection(Section& record);
    // The record of section `sectionY`, its compound (appended to `sections`,
    // which must exist), `Y`, zeroed indices and empty block and biome
    // palettes made when missing.
    Section& ensureSection(int sectionY);

    // Packers of this era, results as big-endian long arrays.
    // Padded block indices, 4 to 12 bits by palette size.
    static QByteArray packBlockStates2844(const quint16* indices, int paletteSize);
    // 256 column heights (column array index x * 16 + z) as 9-bit fields,
    // 7 per long, 37 longs; entry z * 16 + x holds height + 16 * |minSection|.
    static QByteArray packHeightmap(const qint16* heights, int minSection);
    // 64 biome cells, 1 to 6 bits by palette size, padded.
    static QByteArray packBiomes(const quint16* indices, int paletteSize);

    TagLong* InhabitedTime = nullptr;
    TagCompound* Heightmaps = nullptr;
    TagLongArray* MOTION_BLOCKING = nullptr;
    TagLongArray* MOTION_BLOCKING_NO_LEAVES = nullptr;
    TagLongArray* OCEAN_FLOOR = nullptr;
    TagLongArray* WORLD_SURFACE = nullptr;
    TagString* Status = nullptr;
    TagInt* DataVersion = nullptr;
    TagList* sectionList = nullptr;   // root "sections"
    TagInt* yPos = nullptr;           // set by store only
    TagList* block_ticks = nullptr;
    TagList* fluid_ticks = nullptr;
    // Indexed by the section's Y as an unsigned byte.
    Section sections[256];
    // Filled by the converter (the height above the column's top block of
    // each kind), packed with packHeightmap. A column that holds no block of
    // a kind keeps kNoHeight: the world's bottom, whatever that is.
    static constexpr qint16 kNoHeight = -32768;
    qint16 heightMaps[4][256];
    qint32 dataVersion = 3463;

private:
    void reset();
    // False while `sections` and `heightMaps` hold what the constructor
    // made: reset() then has nothing to clear. Code that writes the records
    // directly does so after parse() or store(), which set it.
    bool sectionsTouched = false;
    void writeBack();
};
