/*
 * Reads, edits and writes chunks whose `sections` list sits at the root. parse() points one
 * Section record per section Y at that section's tags and decodes its block indices once, using
 * ChunkJavaV1451's palette helpers. blockAt() and setBlock() then work only on the decoded palette
 * and indices. tag() and serialize() pack every changed section back into its tags before handing
 * out the tree. store() builds a new chunk instead. The records hold raw pointers into the tree
 * under `root`, so reset() drops them before the tree is read again or rebuilt.
 */
#include "chunk/chunkjavav2844.h"

#include "chunk/tagaccess.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavav1451.h"
#include "nbt/tags.h"

#include <algorithm>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

namespace {

// Packs `count` values of `bits` each, padded (no value split between two
// longs), into big-endian longs; `valueAt(i)` gives value i.
template <typename F>
QByteArray packPadded(int count, int bits, F valueAt)
{
    // Worked example: with 9 bits, 7 values fit a long and 1 bit is left over, so 256 values take
    // ceil(256 / 7) = 37 longs.
    const int perLong = 64 / bits;
    const int longs = (count + perLong - 1) / perLong;
    QByteArray out(longs * 8, 0);
    // The mask keeps each value to its width, so an oversized value cannot spill into its
    // neighbour's bits.
    const quint64 mask = (quint64(1) << bits) - 1;
    int i = 0;
    for (int word = 0; word < longs; ++word) {
        quint64 value = 0;
        // Value k of a long sits at shift k * bits, lowest first. The last long's unfilled slots
        // stay zero.
        for (int k = 0; k < perLong && i < count; ++k, ++i)
            value |= (quint64(valueAt(i)) & mask) << (k * bits);
        // Long arrays are held as big-endian bytes. memcpy writes the word without needing
        // alignment in the byte array.
        value = qToBigEndian(value);
        std::memcpy(out.data() + 8 * word, &value, 8);
    }
    return out;
}

// The section range a new chunk gets: 24 sections, y -64 to 319.
constexpr int kMinSection = -4;
constexpr int kMaxSection = 19;

} // namespace

ChunkJavaV2844::ChunkJavaV2844(int x, int z, quint8 dimension) : Chunk(x, z, dimension, 0, JAVA_2844)
{
    // The four column arrays are contiguous, so one flat fill covers all 4 * 256 heights.
    std::fill_n(&heightMaps[0][0], 4 * 256, kNoHeight);
    // store() follows `versionInfo`; a new chunk takes the layout of DataVersion 3463 until it is
    // set otherwise.
    versionInfo = versionInfoFromNumber(0, 3463);
}

ChunkJavaV2844::~ChunkJavaV2844() = default;

// ---------------------------------------------------------------- packers

QByteArray ChunkJavaV2844::packBlockStates2844(const quint16* indices, int paletteSize)
{
    // This era always uses the padded layout, whatever the palette size.
    return ChunkJavaV1451::packBlockStates(true, indices, paletteSize);
}

QByteArray ChunkJavaV2844::packHeightmap(const qint16* heights, int minSection)
{
    // For minSection -4 the offset is 64: height -64 is stored as 0 and height 320 as 384, which
    // is within 9 bits.
    const int offset = 16 * std::abs(minSection);
    // 256 entries of 9 bits take 37 longs, the same size store() gives its zeroed heightmaps.
    return packPadded(256, 9, [&](int i) {
        // Entries run z-major (i = z * 16 + x) while the column array is x-major, so the lookup
        // transposes.
        const int x = i & 15;
        const int z = i >> 4;
        return quint64(heights[x * 16 + z] + offset);
    });
}

QByteArray ChunkJavaV2844::packBiomes(const quint16* indices, int paletteSize)
{
    // This is the smallest width whose 2^bits reaches the palette size, never below 1. For
    // example, 1 or 2 entries give 1 bit, 3 give 2, 5 give 3, and 64 give 6.
    int bits = 1;
    while (bits < 16 && (1 << bits) < paletteSize)
        ++bits;
    // One bit packs 64 cells into a single long; 3 bits hold 21 per long, giving 4 longs.
    return packPadded(64, bits, [&](int i) { return quint64(indices[i]); });
}

// ---------------------------------------------------------------- the chunk

void ChunkJavaV2844::reset()
{
    // Every tag pointer is cleared, because the tree it pointed into may be cleared or replaced
    // right after.
    InhabitedTime = nullptr;
    Heightmaps = nullptr;
    MOTION_BLOCKING = MOTION_BLOCKING_NO_LEAVES = OCEAN_FLOOR = WORLD_SURFACE = nullptr;
    Status = nullptr;
    DataVersion = nullptr;
    sectionList = nullptr;
    yPos = nullptr;
    block_ticks = nullptr;
    fluid_ticks = nullptr;
    // A new chunk's records are already empty (the usual case: a chunk is
    // parsed or stored once, right after it is made).
    if (sectionsTouched) {
        // Assigning a fresh record frees the old indices and cache of all 256 records.
        for (Section& s : sections)
            s = Section();
        std::fill_n(&heightMaps[0][0], 4 * 256, kNoHeight);
    }
    // This is set so that any later reset() clears what this parse or store fills in.
    sectionsTouched = true;
    // The default holds until parse() reads DataVersion or store() sets it.
    dataVersion = 3463;
}

void ChunkJavaV2844::writeBack()
{
    for (Section& s : sections) {
        // Only records with a Y tag (parsed ones or ones made by ensureSection) are visited;
        // writeSection() further skips unchanged ones.
        if (s.Y)
            writeSection(s);
    }
}

TagCompound* ChunkJavaV2844::tag()
{
    // Changed sections are packed first, so the returned tree includes every setBlock() call.
    writeBack();
    return root;
}

QByteArray ChunkJavaV2844::serialize()
{
    writeBack();
    // Without a root the result is empty bytes.
    return root ? parser.serialize(root) : QByteArray();
}

int ChunkJavaV2844::version()
{
    // This reads the root directly, so it works before parse().
    return intValue(root, "DataVersion", 3463);
}

void ChunkJavaV2844::parse()
{
    // A second call leaves the records, and any unsaved setBlock() changes, as they are.
    if (parsed)
        return;
    reset();
    if (!root)
        root = new TagCompound();
    // DataVersion is read before the sections because readPalette() stamps each state with it.
    DataVersion = childOf<TagInt>(root, "DataVersion", Tag::INT);
    if (DataVersion)
        dataVersion = DataVersion->value;

    sectionList = compoundList(root, "sections");
    if (sectionList) {
        for (const QSharedPointer<Tag>& child : sectionList->children) {
            auto* compound = static_cast<TagCompound*>(child.data());
            auto* y = childOf<TagByte>(compound, "Y", Tag::BYTE);
            // A section without a byte Y gets no record and is never written back.
            if (!y)
                continue;
            // Y is used as an unsigned byte: section -4 lands in record 252 and -1 in 255.
            Section& s = sections[quint8(y->value)];
            // A second section with the same Y replaces the earlier record.
            s = Section();
            s.section = compound;
            s.Y = y;
            s.block_states = childOf<TagCompound>(compound, "block_states", Tag::COMPOUND);
            if (s.block_states) {
                s.blockPalette = compoundList(s.block_states, "palette");
                s.blockData = childOf<TagLongArray>(s.block_states, "data", Tag::LONG_ARRAY);
            }
            s.biomes = childOf<TagCompound>(compound, "biomes", Tag::COMPOUND);
            if (s.biomes) {
                s.biomePalette = childOf<TagList>(s.biomes, "palette", Tag::LIST);
                s.biomeData = childOf<TagLongArray>(s.biomes, "data", Tag::LONG_ARRAY);
            }
            s.SkyLight = childOf<TagByteArray>(compound, "SkyLight", Tag::BYTE_ARRAY);
            s.BlockLight = childOf<TagByteArray>(compound, "BlockLight", Tag::BYTE_ARRAY);
            ChunkJavaV1451::readPalette(s.blockPalette, dataVersion, s.palette);
            // A section of one state (most often all air) keeps no indices:
            // each would be 0. They are made when a block is set.
            if (s.palette.size() <= 1)
                continue;
            // A successful decode writes every entry; only a missing or
            // damaged array leaves them to be zeroed.
            s.indices.reset(new quint16[ChunkJavaV1451::kSectionBlocks]);
            // The width comes from the array's length, read as padded. On a missing or undecodable
            // array every position falls back to palette entry 0.
            if (!s.blockData
                || !ChunkJavaV1451::decodeIndices(s.blockData->data, s.palette.size(), true, s.indices.get()))
                std::fill_n(s.indices.get(), ChunkJavaV1451::kSectionBlocks, quint16(0));
        }
    }
    // The four heightmap pointers are looked up only inside a Heightmaps compound.
    Status = childOf<TagString>(root, "Status", Tag::STRING);
    InhabitedTime = childOf<TagLong>(root, "InhabitedTime", Tag::LONG);
    Heightmaps = childOf<TagCompound>(root, "Heightmaps", Tag::COMPOUND);
    if (Heightmaps) {
        MOTION_BLOCKING = childOf<TagLongArray>(Heightmaps, "MOTION_BLOCKING", Tag::LONG_ARRAY);
        MOTION_BLOCKING_NO_LEAVES = childOf<TagLongArray>(Heightmaps, "MOTION_BLOCKING_NO_LEAVES", Tag::LONG_ARRAY);
        OCEAN_FLOOR = childOf<TagLongArray>(Heightmaps, "OCEAN_FLOOR", Tag::LONG_ARRAY);
        WORLD_SURFACE = childOf<TagLongArray>(Heightmaps, "WORLD_SURFACE", Tag::LONG_ARRAY);
    }
    block_ticks = compoundList(root, "block_ticks");
    fluid_ticks = compoundList(root, "fluid_ticks");
    // This is set only once every pointer is filled.
    parsed = true;
}

void ChunkJavaV2844::writeSection(Section& record)
{
    // Only sections marked by setBlock() and backed by a compound are repacked.
    if (!record.changed || !record.section)
        return;
    if (!record.block_states)
        record.block_states = addChild(record.section, new TagCompound("block_states"));
    if (!record.blockPalette)
        record.blockPalette = addChild(record.block_states, new TagList("palette"));
    // With no indices every position is palette entry 0, i.e. the section's only state.
    if (!record.indices)
        record.indices.reset(new quint16[ChunkJavaV1451::kSectionBlocks]());
    // setBlock() only ever appends, so the palette can outgrow what 12-bit entries index. At most
    // 4096 positions use entries, so compaction brings it back to 4096 or fewer.
    if (record.palette.size() > ChunkJavaV1451::kMaxPaletteSize)
        ChunkJavaV1451::compactPalette(record.palette, record.indices.get(), record.airIndex);
    // The palette is written before the data because the packed width depends on its final size.
    ChunkJavaV1451::writePalette(record.blockPalette, record.palette);
    if (!record.blockData)
        record.blockData = addChild(record.block_states, new TagLongArray("data"));
    // For example, 20 entries give 5 bits, 12 per long, and 342 longs.
    record.blockData->data = packBlockStates2844(record.indices.get(), record.palette.size());
    // Clearing the mark stops a second tag() or serialize() from repacking.
    record.changed = false;
}

BlockState* ChunkJavaV2844::blockAt(int x, int z, int y)
{
    // This range keeps y >> 4 within -127 to 126, so the byte index stays unique.
    if (y < -2032 || y > 2030)
        return nullptr;
    parse();
    // The arithmetic shift floors: y -1 falls in section -1, which is record 255.
    const Section& s = sections[quint8(y >> 4)];
    // A section with several states but no decoded indices has nothing to read; a one-state
    // section reads entry 0.
    if (!s.Y || s.palette.isEmpty() || (!s.indices && s.palette.size() != 1))
        return nullptr;
    // Worked example: x 1, z 2, y 35 gives index 256 + 32 + 3 = 291.
    const quint16 p = s.indices ? s.indices[((x & 15) << 8) | ((z & 15) << 4) | (y & 15)] : 0;
    if (p >= s.palette.size())
        return nullptr;
    // A copy is returned, so changes to it leave the palette untouched.
    return s.palette.at(p).clone();
}

ChunkJavaV2844::Section& ChunkJavaV2844::ensureSection(int sectionY)
{
    // Marked so that reset() clears the records this creates.
    sectionsTouched = true;
    Section& s = sections[quint8(sectionY)];
    // `sectionList` must already exist; setBlock() and store() create it before calling.
    if (!s.section)
        s.section = addChild(sectionList, new TagCompound());
    if (!s.Y)
        s.Y = addChild(s.section, new TagByte("Y", qint8(sectionY)));
    // Zeroed indices mean every position holds palette entry 0.
    if (!s.indices)
        s.indices.reset(new quint16[ChunkJavaV1451::kSectionBlocks]());
    if (!s.biomes)
        s.biomes = addChild(s.section, new TagCompound("biomes"));
    if (!s.biomePalette)
        s.biomePalette = addChild(s.biomes, new TagList("palette"));
    if (!s.block_states)
        s.block_states = addChild(s.section, new TagCompound("block_states"));
    if (!s.blockPalette)
        s.blockPalette = addChild(s.block_states, new TagList("palette"));
    return s;
}

void ChunkJavaV2844::setBlock(int x, int z, int y, const BlockState& block)
{
    // States in any other format are ignored without effect.
    if (y < -2032 || y > 2030 || block.blockFormat != BlockState::NAME_STATES)
        return;
    parse();
    // A parsed chunk that had no sections list gets one here, as ensureSection() requires.
    if (!sectionList)
        sectionList = addChild(root, new TagList("sections"));
    Section& s = ensureSection(y >> 4);
    // The mark makes writeSection() repack this section on the next tag() or serialize().
    s.changed = true;
    // A new section's positions all hold index 0: make that entry air, so
    // that the first block set does not fill the whole section.
    if (s.palette.isEmpty() && !block.isAir)
        ChunkJavaV1451::paletteIndexFor(s.palette, s.indices.get(), s.airIndex, BlockState::airNameStates);
    // An equal entry is reused, so setting the same block again never grows the palette. Replaced
    // entries stay until writeSection() compacts past 4096.
    const quint16 p = ChunkJavaV1451::paletteIndexFor(s.palette, s.indices.get(), s.airIndex, block);
    // This uses the same x * 256 + z * 16 + y index as blockAt().
    s.indices[((x & 15) << 8) | ((z & 15) << 4) | (y & 15)] = p;
}

void ChunkJavaV2844::store()
{
    if (!root)
        root = new TagCompound();
    // Everything under the root is discarded, including any parsed sections.
    root->clear();
    reset();

    addChild(root, new TagInt("xPos", x));
    addChild(root, new TagInt("zPos", z));
    yPos = addChild(root, new TagInt("yPos", 0));
    addChild(root, new TagLong("LastUpdate", 0));
    InhabitedTime = addChild(root, new TagLong("InhabitedTime", 0));
    // Status is written only for status formats 3 and 4, in their two spellings.
    if (versionInfo.statusFormat == 3)
        Status = addChild(root, new TagString("Status", "full"));
    else if (versionInfo.statusFormat == 4)
        Status = addChild(root, new TagString("Status", "minecraft:full"));
    // isLightOn is written only for light formats 2 and 3.
    if (versionInfo.lightFormat == 2)
        addChild(root, new TagByte("isLightOn", 1));
    else if (versionInfo.lightFormat == 3)
        addChild(root, new TagByte("isLightOn", 0));
    // Each heightmap gets 37 zero longs, the size packHeightmap() returns.
    if (versionInfo.heightMapFormat == 3) {
        Heightmaps = addChild(root, new TagCompound("Heightmaps"));
        auto heightmap = [&](const char* name) {
            auto* array = addChild(Heightmaps, new TagLongArray(name));
            array->data = QByteArray(37 * 8, 0);
            return array;
        };
        MOTION_BLOCKING = heightmap("MOTION_BLOCKING");
        MOTION_BLOCKING_NO_LEAVES = heightmap("MOTION_BLOCKING_NO_LEAVES");
        OCEAN_FLOOR = heightmap("OCEAN_FLOOR");
        WORLD_SURFACE = heightmap("WORLD_SURFACE");
    }
    DataVersion = addChild(root, new TagInt("DataVersion", versionInfo.version));
    sectionList = addChild(root, new TagList("sections"));
    // These 24 sections get empty palettes and zeroed indices but no change mark, so writeBack()
    // leaves them without a data array until a block is set.
    for (int sectionY = kMinSection; sectionY <= kMaxSection; ++sectionY)
        ensureSection(sectionY);
    block_ticks = addChild(root, new TagList("block_ticks"));
    fluid_ticks = addChild(root, new TagList("fluid_ticks"));
    // The game writes these in every chunk, empty where there is nothing, and
    // other readers of worlds rely on them: a converter that has entities for
    // the chunk replaces the empty list. "PostProcessing" holds one list per
    // section of the dimension's height.
    addChild(root, new TagList("block_entities"));
    auto* structures = addChild(root, new TagCompound("structures"));
    addChild(structures, new TagCompound("References"));
    addChild(structures, new TagCompound("starts"));
    auto* postProcessing = addChild(root, new TagList("PostProcessing"));
    // The overworld gets one list per section (24); other dimensions get 16.
    const int heightSections = dimension == 0 ? kMaxSection - kMinSection + 1 : 16;
    for (int i = 0; i < heightSections; ++i)
        addChild(postProcessing, new TagList());
    dataVersion = versionInfo.version;
    // Marking the chunk parsed keeps a later parse() from rereading the tree just built.
    parsed = true;
}
