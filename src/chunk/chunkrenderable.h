#pragma once

#include "chunk/chunk.h"
#include "chunk/sectionfunctions.h"

#include <QHash>
#include <QVector>
#include <memory>

// Grass, foliage and water colours (ARGB) of one biome.
struct BiomeTints
{
    quint32 grass = kDefaultGrassTint;
    quint32 foliage = kDefaultFoliageTint;
    quint32 water = kDefaultWaterTint;

    bool operator==(const BiomeTints& o) const
    {
        return grass == o.grass && foliage == o.foliage && water == o.water;
    }
};

// The chunk the map views draw: the render output of the chunk converter
// fills its block and tint sections, and, when the intermediate chunk was
// built, its heights and relief shading. It is never written to a world.
//
// Ownership: the block palettes' states belong to the chunk.
// Threads: filled by one pool thread, then read by the thread that draws it.
class ChunkRenderable : public Chunk
{
public:
    // The render output's conversion of one input block in one section:
    // the state to draw (the table's own, or `owned`, a copy carrying the
    // input's waterlogged mark) and its palette index once placed.
    struct CacheRecord
    {
        const BlockState* state = nullptr; // owned by the table, a shared constant or `owned`
        BlockState* owned = nullptr;       // freed with the section
        quint16 paletteIndex = 0xFFFF;     // not yet placed
    };

    struct BlockSection
    {
        BlockSection() = default;
        BlockSection(const BlockSection&) = delete;
        BlockSection& operator=(const BlockSection&) = delete;
        ~BlockSection();

        QVector<BlockState*> palette;      // owned
        std::unique_ptr<quint16[]> indices; // 4096, index x * 256 + z * 16 + (y & 15)
        QHash<qint32, CacheRecord> cache;  // input cacheKey -> conversion, kept by the set-block handler
        quint16 airIndex = 0xFFFF;         // no air entry yet
        quint8 present = 0;                // indices allocated
    };

    struct TintSection
    {
        QVector<BiomeTints> palette; // the render output puts the default triple first
        std::unique_ptr<quint16[]> indices; // 4096, index (y & 15) * 256 + z * 16 + x
        quint8 present = 0;
    };

    static constexpr int kSectionCount = 256;
    static constexpr int kSectionBlocks = 4096;

    ChunkRenderable(int x, int z, int dimension);
    ~ChunkRenderable() override;

    TagCompound* tag() override;        // the (empty) root; nothing is written
    QByteArray serialize() override;    // always empty
    int version() override;             // renderVersion
    void parse() override;              // sets renderVersion to -1
    void store() override;              // nothing

    // The section record of a block height (floor(y / 16) as a byte).
    static int sectionOf(int y) { return (y >> 4) & 0xFF; }
    static int blockIndex(int x, int z, int y) { return (x & 15) * 256 + (z & 15) * 16 + (y & 15); }
    static int tintIndex(int x, int z, int y) { return (y & 15) * 256 + (z & 15) * 16 + (x & 15); }

    // Allocates the 4096 zeroed palette indices of `section` when it has
    // none, and marks it present.
    static void ensureSectionBuffer(BlockSection& section);

    // The block section of `y`, its indices allocated zero-filled.
    BlockSection& blockSectionForWrite(int y);
    // The tint section of `y`, its indices allocated zero-filled.
    TintSection& tintSectionForWrite(int y);

    // The tints at (x, z, y) (x and z taken modulo 16). The default triple,
    // leaving `paletteIndex` alone, when y is outside -2032..2030 or the
    // section has no tints; otherwise `paletteIndex` (may be null) gets the
    // tint palette index. An index beyond the palette gives the default.
    BiomeTints tintsAt(int x, int z, int y, quint16* paletteIndex) const;

    BlockSection blockSections[kSectionCount];
    TintSection tintSections[kSectionCount];
    quint8 flag = 0;
    int renderVersion = -1;
    // Per column, index x * 16 + z: the y just above the highest opaque
    // block (the intermediate chunk's map heights; 0 when none were copied)
    // and the relief shade from comparing those heights with the column one
    // step north (0 none, 1 darker: that column is higher, 2 lighter).
    qint16 heightMap[256] = {};
    quint8 shadeFlags[256] = {};
};
