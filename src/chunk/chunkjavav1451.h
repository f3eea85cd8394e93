#pragma once

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/conversioncache.h"

#include <QVector>
#include <memory>

class TagByte;
class TagByteArray;
class TagInt;
class TagIntArray;
class TagList;
class TagLong;
class TagLongArray;
class TagString;

// A Java Edition chunk of DataVersion 1451 to 2843: everything inside
// `Level`; per section a `Palette` list of named states and a `BlockStates`
// long array of packed palette indices.
//
// Packed indices: a long array (big-endian 8-byte values, value k at bytes
// 8k..8k+7) of entries of b bits, entry i = y * 256 + z * 16 + x of the
// section. Spanning layout (before DataVersion 2529): entry i starts at bit
// i * b of the whole array, least significant bits first, and may continue
// in the low bits of the next long; 64 * b longs. Padded layout (2529 on):
// each long holds floor(64 / b) entries and never splits one; entry i is in
// long i / floor(64 / b) at shift (i mod floor(64 / b)) * b;
// ceil(4096 / floor(64 / b)) longs.
//
// In memory a section's indices are a flat array of 4096 16-bit palette
// positions, index x * 256 + z * 16 + y (note: not the disk order), decoded
// once on parse and packed again only for sections that `setBlock` changed.
class ChunkJavaV1451 : public Chunk
{
public:
    struct Section
    {
        TagCompound* section = nullptr;
        TagByte* Y = nullptr;
        TagList* Palette = nullptr;
        TagLongArray* BlockStates = nullptr;
        TagByteArray* SkyLight = nullptr;
        TagByteArray* BlockLight = nullptr;
        std::unique_ptr<quint16[]> indices; // 4096 entries, or none
        QVector<BlockState> palette;
        bool changed = false;
        // The converter's output handlers: the section holds converted blocks
        // (or biomes), and the conversions already made for it.
        bool used = false;
        ConversionCache conversionCache;
        quint16 airIndex = 0xFFFF; // position of the last air state setBlock appended
    };

    static constexpr int kSectionBlocks = 4096;
    static constexpr int kMaxPaletteSize = 4096; // what 12-bit entries can index

    ChunkJavaV1451(int x, int z, quint8 dimension);
    ~ChunkJavaV1451() override;

    // Both write every changed section back first (padded when `versionInfo`
    // says so).
    TagCompound* tag() override;
    QByteArray serialize() override;
    // The root's INT DataVersion, 1451 when absent.
    int version() override;
    void parse() override;
    // A new empty chunk of `versionInfo`'s layout, without sections.
    void store() override;
    // y -2032 to 2030 (0 to 255 below DataVersion 2834): a copy of the palette
    // entry, or null for a missing section or an index outside the palette.
    BlockState* blockAt(int x, int z, int y) override;
    // NAME_STATES states only; creates the section when missing.
    void setBlock(int x, int z, int y, const BlockState& block) override;

    // Packs a changed section into its tags (Palette, BlockStates) and clears
    // its mark; unchanged sections and records without a compound are left.
    void writeSection(Section& record, bool padded);

    // Entry `index` of a packed array; 0 when the entry lies outside `longs`.
    static quint16 readPackedValue(const QByteArray& longs, int bits, int index, bool padded);
    // Replaces entry `index` in place. A value of 2^bits or more, or an entry
    // outside `longs`, changes nothing.
    static void writePackedValue(QByteArray& longs, int bits, int index, quint16 value, bool padded);
    // The long array (as big-endian bytes) of a section's 4096 in-memory
    // indices for a palette of `paletteSize` (at most 4096) entries.
    static QByteArray packBlockStates(bool padded, const quint16* indices, int paletteSize);

    // Helpers shared with ChunkJavaV2844.
    // Entry width for a palette: 4 bits up to 16 entries, then the bits
    // needed, at most 12.
    static int bitsForPalette(int paletteSize);
    // Number of longs a packed section of `bits` wide entries takes.
    static int longCount(int bits, bool padded);
    // Reads a `Palette`/`palette` list: Name and Properties (key=value joined
    // with ","), waterlogged mark, cacheKey = position, version = dataVersion.
    static void readPalette(TagList* list, int dataVersion, QVector<BlockState>& out);
    // Decodes a packed array into `indices` (in-memory order). The width is
    // floor(L / 64) for L longs, with the layout L says (`paddedOnly`: padded
    // whatever L); an array of 820 padded longs is 11 bits wide for palettes
    // of up to 2048 entries and 12 bits above. A length that fits no width
    // of 1 to 12 bits leaves `indices` untouched and returns false.
    static bool decodeIndices(const QByteArray& longs, int paletteSize, bool paddedOnly, quint16* indices);
    // Rewrites a palette list from states (Name, Properties; air as
    // "minecraft:air" alone; an empty palette as one air entry).
    static void writePalette(TagList* list, const QVector<BlockState>& palette);
    // Drops palette entries that no index uses and renumbers the indices
    // (positions keep their order); `airIndex` follows its entry or becomes
    // all ones.
    static void compactPalette(QVector<BlockState>& palette, quint16* indices, quint16& airIndex);
    // The position of the first entry equal to `block`, appending a copy when
    // there is none.
    static quint16 paletteIndexFor(QVector<BlockState>& palette, quint16* indices, quint16& airIndex,
                                   const BlockState& block);

    // Pointers into the tree, none when absent.
    TagCompound* Level = nullptr;
    TagLong* InhabitedTime = nullptr;
    TagCompound* Heightmaps = nullptr;
    TagLongArray* MOTION_BLOCKING = nullptr;
    TagLongArray* MOTION_BLOCKING_NO_LEAVES = nullptr;
    TagLongArray* LIGHT_BLOCKING = nullptr;
    TagLongArray* OCEAN_FLOOR = nullptr;
    TagLongArray* WORLD_SURFACE = nullptr;
    TagString* Status = nullptr;
    TagIntArray* Biomes = nullptr;
    TagList* Sections = nullptr;
    TagInt* DataVersion = nullptr;
    TagList* TileTicks = nullptr;
    TagList* LiquidTicks = nullptr;
    qint32 dataVersion = 1451;
    // Indexed by the section's Y as an unsigned byte (section -1 is 255).
    Section sections[256];

private:
    void reset();
    void writeBack();
};
