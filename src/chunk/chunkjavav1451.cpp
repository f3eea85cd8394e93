/*
 * Reads and writes Java Edition chunks whose sections hold a block palette plus palette indices
 * packed into big-endian longs. parse finds the tags in the NBT tree and decodes each section's
 * Palette into BlockState values and its BlockStates longs into 4096 16-bit indices kept in x, z,
 * y order. blockAt and setBlock work only on those decoded arrays, and setBlock marks a section
 * changed. The tree is brought up to date only when tag() or serialize() call writeBack, which
 * compacts, rewrites the Palette and repacks the longs of each changed section. store() replaces
 * the tree with an empty chunk shaped by versionInfo.
 */
#include "chunk/chunkjavav1451.h"

#include "chunk/tagaccess.h"
#include "chunk/chunkformat.h"
#include "nbt/tags.h"

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

inline quint64 loadLong(const char* longs, int index)
{
    // memcpy reads unaligned bytes; the index is widened so that 8 * index cannot overflow int.
    quint64 v;
    std::memcpy(&v, longs + 8 * qint64(index), 8);
    return qFromBigEndian(v);
}

inline void storeLong(char* longs, int index, quint64 value)
{
    value = qToBigEndian(value);
    std::memcpy(longs + 8 * qint64(index), &value, 8);
}

// In-memory position of on-disk entry i = y * 256 + z * 16 + x.
inline int memoryIndex(int i)
{
    // Disk order has x fastest, memory order y fastest. For x=3, z=2, y=1: i = 256 + 32 + 3 = 291,
    // which maps to 3 * 256 + 32 + 1 = 801.
    return ((i & 15) << 8) | (i & 0xF0) | (i >> 8);
}

// The padded layout of a fixed width: entry k of long w holds on-disk entry
// w * (64 / Bits) + k (disk order y, z, x) at bit k * Bits. Where a long
// holds a whole row of x or half of one (4 and 8 bits) it is gathered from
// the section directly; otherwise the section is put into disk order first
// (read column by column, as it lies in memory), then packed a long at a
// time. The loops have fixed lengths and are unrolled.
template <int Bits>
void packPaddedLongs(const quint16* indices, char* data)
{
    // For 5 bits, 12 entries fit a long and the top 4 bits stay unused, so 342 longs hold 4096
    // entries.
    constexpr int perLong = 64 / Bits;
    constexpr quint64 mask = (quint64(1) << Bits) - 1;
    // True only for 4 bits (16 per long) and 8 bits (8 per long). For those widths a long's
    // entries are consecutive x of one row, which lie 256 apart in memory.
    if constexpr (16 % perLong == 0) {
        int w = 0;
        for (int y = 0; y < 16; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x0 = 0; x0 < 16; x0 += perLong) {
                    // The row starts at x0 and steps through x with row[k << 8].
                    const quint16* row = indices + (x0 << 8) + (z << 4) + y;
                    quint64 value = 0;
#pragma GCC unroll 16
                    for (int k = 0; k < perLong; ++k)
                        value |= (quint64(row[k << 8]) & mask) << (k * Bits);
                    storeLong(data, w++, value);
                }
            }
        }
        return;
    }
    // Transposing first lets the packing loop read entries sequentially instead of jumping 256 or
    // 16 positions apart.
    quint16 disk[ChunkJavaV1451::kSectionBlocks];
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const quint16* column = indices + (x << 8) + (z << 4);
            quint16* out = disk + z * 16 + x;
#pragma GCC unroll 16
            for (int y = 0; y < 16; ++y)
                out[y * 256] = column[y];
        }
    }
    // Whole longs; any entries past them go into one last partly filled long.
    constexpr int fullLongs = ChunkJavaV1451::kSectionBlocks / perLong;
    const quint16* in = disk;
    for (int w = 0; w < fullLongs; ++w, in += perLong) {
        quint64 value = 0;
#pragma GCC unroll 16
        for (int k = 0; k < perLong; ++k)
            value |= (quint64(in[k]) & mask) << (k * Bits);
        storeLong(data, w, value);
    }
    // Zero when perLong divides 4096. Otherwise the final long is padded with zeros above its
    // entries.
    constexpr int rest = ChunkJavaV1451::kSectionBlocks - fullLongs * perLong;
    if (rest > 0) {
        quint64 value = 0;
        for (int k = 0; k < rest; ++k)
            value |= (quint64(in[k]) & mask) << (k * Bits);
        storeLong(data, fullLongs, value);
    }
}

// The reverse of packPaddedLongs: every entry of the padded longs of width
// Bits into the section (in-memory order), the loops again of fixed length.
template <int Bits>
void unpackPaddedLongs(const char* data, quint16* indices)
{
    constexpr int perLong = 64 / Bits;
    constexpr quint64 mask = (quint64(1) << Bits) - 1;
    // Same 4- and 8-bit shortcut as the packer: each long goes straight into one row of x in
    // memory order.
    if constexpr (16 % perLong == 0) {
        int w = 0;
        for (int y = 0; y < 16; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x0 = 0; x0 < 16; x0 += perLong) {
                    quint16* row = indices + (x0 << 8) + (z << 4) + y;
                    const quint64 value = loadLong(data, w++);
#pragma GCC unroll 16
                    for (int k = 0; k < perLong; ++k)
                        row[k << 8] = quint16((value >> (k * Bits)) & mask);
                }
            }
        }
        return;
    }
    // Unpacks into disk order first, then transposes into the caller's array below.
    quint16 disk[ChunkJavaV1451::kSectionBlocks];
    constexpr int fullLongs = ChunkJavaV1451::kSectionBlocks / perLong;
    quint16* out = disk;
    for (int w = 0; w < fullLongs; ++w, out += perLong) {
        const quint64 value = loadLong(data, w);
#pragma GCC unroll 16
        for (int k = 0; k < perLong; ++k)
            out[k] = quint16((value >> (k * Bits)) & mask);
    }
    constexpr int rest = ChunkJavaV1451::kSectionBlocks - fullLongs * perLong;
    if (rest > 0) {
        const quint64 value = loadLong(data, fullLongs);
        for (int k = 0; k < rest; ++k)
            out[k] = quint16((value >> (k * Bits)) & mask);
    }
    // Puts disk entry y * 256 + z * 16 + x back at memory position x * 256 + z * 16 + y.
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            quint16* column = indices + (x << 8) + (z << 4);
            const quint16* in = disk + z * 16 + x;
#pragma GCC unroll 16
            for (int y = 0; y < 16; ++y)
                column[y] = in[y * 256];
        }
    }
}

// Calls `f` with std::integral_constant<int, bits> for the widths that
// have a fixed-width packer (4 to 12); false, without calling it, for others.
template <typename F>
bool withFixedWidth(int bits, F f)
{
    // The width becomes a compile-time constant, so each case builds its own unrolled packer.
    switch (bits) {
    case 4: f(std::integral_constant<int, 4>()); return true;
    case 5: f(std::integral_constant<int, 5>()); return true;
    case 6: f(std::integral_constant<int, 6>()); return true;
    case 7: f(std::integral_constant<int, 7>()); return true;
    case 8: f(std::integral_constant<int, 8>()); return true;
    case 9: f(std::integral_constant<int, 9>()); return true;
    case 10: f(std::integral_constant<int, 10>()); return true;
    case 11: f(std::integral_constant<int, 11>()); return true;
    case 12: f(std::integral_constant<int, 12>()); return true;
    default: return false;
    }
}


// The states of palette entries, which repeat from one section and chunk to
// the next: each thread keeps the state it made for an entry's name and
// properties, so that a repeated entry is a copy that shares its byte
// arrays instead of new ones. Bounded: emptied when it holds kMaxStates.
class PaletteStateCache
{
public:
    PaletteStateCache() { key.reserve(256); } // a reserved array keeps its room when emptied

    // What fromNameStates gives for `name` and the "key=value,..." text of
    // the STRING children of `properties` (null: none), with `waterlogged`
    // set from its "waterlogged" value.
    BlockState state(const QByteArray& name, const TagCompound* properties)
    {
        // The key: the waterlogged mark, the name's length (4 bytes), the
        // name, the properties text; no two entries that differ in any of
        // them share a key, whatever bytes their names and values hold.
        const int nameSize = name.size();
        // resize keeps the reserved buffer and leaves byte 0 for the waterlogged mark. The name's
        // length is copied as a native int, so a name that is a prefix of another can never
        // produce the same key.
        key.resize(5);
        std::memcpy(key.data() + 1, &nameSize, 4);
        key.append(name);
        const int statesStart = key.size();
        quint8 waterlogged = 0;
        if (properties) {
            for (const QSharedPointer<Tag>& p : properties->children) {
                if (p->type != Tag::STRING)
                    continue;
                const QByteArray& value = static_cast<const TagString*>(p.data())->value;
                if (key.size() > statesStart)
                    key.append(',');
                key.append(p->name).append('=').append(value);
                if (p->name == "waterlogged")
                    waterlogged = value == "true" ? 1 : value == "false" ? 2 : 0;
            }
        }
        // Set after the loop because the "waterlogged" child can come at any position among the
        // properties.
        key.data()[0] = char(waterlogged);
        const auto found = states.constFind(key);
        if (found != states.constEnd())
            return found.value();
        // The whole cache is dropped at once rather than evicted entry by entry. Later lookups
        // then rebuild their states.
        if (states.size() >= kMaxStates)
            states.clear();
        BlockState made = BlockState::fromNameStates(
            name, statesStart < key.size() ? key.mid(statesStart) : QByteArray());
        made.waterlogged = waterlogged;
        // Stored as a copy made from the bytes, so the hash key does not share the buffer that the
        // next call reuses.
        states.insert(QByteArray(key.constData(), key.size()), made);
        return made;
    }

private:
    static constexpr int kMaxStates = 4096;
    QByteArray key;
    QHash<QByteArray, BlockState> states;
};

PaletteStateCache& threadPaletteStates()
{
    // Each thread has its own cache and key buffer, so no locking is needed.
    static thread_local PaletteStateCache cache;
    return cache;
}

} // namespace

// ---------------------------------------------------------------- packing

int ChunkJavaV1451::bitsForPalette(int paletteSize)
{
    // The width never falls below 4 or rises above 12. For example, 17 entries give 5 bits and 3
    // entries give 4 bits.
    int bits = 4;
    while (bits < 12 && (1 << bits) < paletteSize)
        ++bits;
    return bits;
}

int ChunkJavaV1451::longCount(int bits, bool padded)
{
    if (bits < 1 || bits > 16)
        return 0;
    // Unpadded entries fill every bit: 4096 * bits / 64 = 64 * bits longs, for example 320 for 5
    // bits.
    if (!padded)
        return 64 * bits;
    // Padded: ceil(4096 / entries per long). For 5 bits that is ceil(4096 / 12) = 342.
    const int perLong = 64 / bits;
    return (kSectionBlocks + perLong - 1) / perLong;
}

quint16 ChunkJavaV1451::readPackedValue(const QByteArray& longs, int bits, int index, bool padded)
{
    // Invalid widths, negative indices and indices beyond the array all read as 0.
    if (bits < 1 || bits > 16 || index < 0)
        return 0;
    const int count = longs.size() / 8;
    const quint64 mask = (quint64(1) << bits) - 1;
    // In the padded layout an entry never crosses longs, so one load is enough.
    if (padded) {
        const int perLong = 64 / bits;
        const int word = index / perLong;
        if (word >= count)
            return 0;
        return quint16((loadLong(longs.constData(), word) >> ((index % perLong) * bits)) & mask);
    }
    // Unpadded entry at 5 bits, index 12: bit 60, so word 0, shift 60. Its low 4 bits come from
    // word 0 and its top bit from bit 0 of word 1.
    const qint64 bit = qint64(index) * bits;
    const int word = int(bit >> 6);
    const int shift = int(bit & 63);
    if (word >= count)
        return 0;
    quint64 value = loadLong(longs.constData(), word) >> shift;
    // When the second long is missing, only the bits in the first long are returned.
    if (shift + bits > 64 && word + 1 < count)
        value |= loadLong(longs.constData(), word + 1) << (64 - shift);
    return quint16(value & mask);
}

void ChunkJavaV1451::writePackedValue(QByteArray& longs, int bits, int index, quint16 value, bool padded)
{
    // A value too wide for the field, or an index past the array, leaves the longs untouched.
    if (bits < 1 || bits > 16 || index < 0 || quint32(value) >= (quint32(1) << bits))
        return;
    const int count = longs.size() / 8;
    const quint64 mask = (quint64(1) << bits) - 1;
    int word;
    int shift;
    if (padded) {
        const int perLong = 64 / bits;
        word = index / perLong;
        shift = (index % perLong) * bits;
    } else {
        const qint64 bit = qint64(index) * bits;
        word = int(bit >> 6);
        shift = int(bit & 63);
    }
    // Only an unpadded entry can span two longs, and then both longs must exist before anything is
    // written.
    const bool spans = !padded && shift + bits > 64;
    if (word >= count || (spans && word + 1 >= count))
        return;
    char* data = longs.data();
    quint64 low = loadLong(data, word);
    // Clears the entry's bits in the low long and writes the value, leaving the other entries
    // intact. Bits of a spanning entry above bit 63 are shifted out here and written to the next
    // long below.
    low = (low & ~(mask << shift)) | (quint64(value) << shift);
    storeLong(data, word, low);
    if (spans) {
        // The number of the entry's bits that land in the next long. At shift 60 with 5 bits that
        // is 1.
        const int highBits = shift + bits - 64;
        const quint64 highMask = (quint64(1) << highBits) - 1;
        quint64 high = loadLong(data, word + 1);
        high = (high & ~highMask) | (quint64(value) >> (64 - shift));
        storeLong(data, word + 1, high);
    }
}

QByteArray ChunkJavaV1451::packBlockStates(bool padded, const quint16* indices, int paletteSize)
{
    // The width is chosen from the palette size, not from the largest index, so indices must be
    // below paletteSize.
    const int bits = bitsForPalette(paletteSize);
    const int count = longCount(bits, padded);
    QByteArray out(count * 8, Qt::Uninitialized);
    char* data = out.data();
    // The fixed-width packer writes every byte, including padding, so the buffer can stay
    // uninitialised.
    if (padded && withFixedWidth(bits, [&](auto width) { packPaddedLongs<decltype(width)::value>(indices, data); }))
        return out;
    // The generic loop ORs into the longs and leaves some bytes unwritten, so it needs a zeroed
    // buffer.
    std::memset(data, 0, size_t(out.size()));
    const quint64 mask = (quint64(1) << bits) - 1;
    // Walk the entries in disk order, filling one long at a time.
    quint64 current = 0;
    int word = 0;
    int shift = 0;
    for (int i = 0; i < kSectionBlocks; ++i) {
        const quint64 value = indices[memoryIndex(i)] & mask;
        // In the padded layout an entry that would cross a long starts a fresh long instead.
        if (padded && shift + bits > 64) {
            storeLong(data, word++, current);
            current = 0;
            shift = 0;
        }
        current |= value << shift;
        shift += bits;
        if (shift >= 64) {
            storeLong(data, word++, current);
            shift -= 64;
            // The part of a spanning entry that did not fit starts the next long.
            current = shift > 0 ? value >> (bits - shift) : 0;
        }
    }
    // Writes a last long that was only partly filled.
    if (shift > 0 && word < count)
        storeLong(data, word, current);
    return out;
}

bool ChunkJavaV1451::decodeIndices(const QByteArray& longs, int paletteSize, bool paddedOnly, quint16* indices)
{
    const int count = longs.size() / 8;
    if (count == 0 || longs.size() % 8 != 0)
        return false;
    // Recovers the width from the length. Unpadded arrays are 64 * bits longs; padded ones still
    // give the right quotient, for example 342 / 64 = 5.
    int bits = count / 64;
    // With paddedOnly false, the layout is inferred from the length: a multiple of 64 is read as
    // unpadded. At 4 and 8 bits both layouts are identical anyway.
    const bool padded = paddedOnly || count % 64 != 0;
    // 820 padded longs fit 11 bits (5 per long) as well as 12 (5 per long):
    // the palette tells them apart.
    if (padded && count == 820)
        bits = paletteSize <= 2048 ? 11 : 12;
    // A length that matches no width between 1 and 12 is rejected, and the caller then zeroes the
    // indices.
    if (bits < 1 || bits > 12 || count != longCount(bits, padded))
        return false;

    const char* data = longs.constData();
    // Padded data of width 4 to 12 is decoded here; other widths use the loops below.
    if (padded && withFixedWidth(bits, [&](auto width) { unpackPaddedLongs<decltype(width)::value>(data, indices); }))
        return true;
    const quint64 mask = (quint64(1) << bits) - 1;
    if (padded) {
        const int perLong = 64 / bits;
        // Whole longs first, then what is left of the last one.
        const int fullWords = qMin(count, kSectionBlocks / perLong);
        int i = 0;
        for (int word = 0; word < fullWords; ++word) {
            quint64 value = loadLong(data, word);
            for (int k = 0; k < perLong; ++k, ++i) {
                indices[memoryIndex(i)] = quint16(value & mask);
                value >>= bits;
            }
        }
        if (fullWords < count && i < kSectionBlocks) {
            quint64 value = loadLong(data, fullWords);
            for (; i < kSectionBlocks; ++i) {
                indices[memoryIndex(i)] = quint16(value & mask);
                value >>= bits;
            }
        }
    } else {
        // Unpadded: current holds the long being read, and shift is the bit offset of the next
        // entry within it.
        quint64 current = loadLong(data, 0);
        int word = 0;
        int shift = 0;
        for (int i = 0; i < kSectionBlocks; ++i) {
            // For an entry that spans longs, its low bits come from this long. The loaded next
            // long then supplies its top bits, shifted left by bits - shift (4 when 5 bits start
            // at bit 60).
            quint64 value = current >> shift;
            shift += bits;
            if (shift >= 64) {
                shift -= 64;
                ++word;
                // count == 64 * bits, so the last entry ends exactly at the end.
                current = word < count ? loadLong(data, word) : 0;
                if (shift > 0)
                    value |= current << (bits - shift);
            }
            indices[memoryIndex(i)] = quint16(value & mask);
        }
    }
    return true;
}

// ---------------------------------------------------------------- palettes

void ChunkJavaV1451::readPalette(TagList* list, int dataVersion, QVector<BlockState>& out)
{
    // out is emptied first, so a missing list or one not of compounds gives an empty palette.
    out.clear();
    if (!list || list->listType != Tag::COMPOUND)
        return;
    out.reserve(list->childCount);
    PaletteStateCache& cache = threadPaletteStates();
    for (const QSharedPointer<Tag>& child : qAsConst(list->children)) {
        const auto* entry = static_cast<const TagCompound*>(child.data());
        const auto* name = static_cast<const TagString*>(Chunk::findTag(entry, "Name", Tag::STRING));
        const auto* properties = static_cast<const TagCompound*>(Chunk::findTag(entry, "Properties", Tag::COMPOUND));
        // A missing Name gives the state for an empty name, so the entry still occupies its
        // position.
        BlockState state = cache.state(name ? name->value : QByteArray(), properties);
        // Each state records its own position in the palette, along with the chunk's DataVersion.
        state.cacheKey = out.size();
        state.version = dataVersion;
        out.append(std::move(state));
    }
}

void ChunkJavaV1451::writePalette(TagList* list, const QVector<BlockState>& palette)
{
    // The list is rebuilt from scratch, so positions in the list match positions in palette.
    list->clear();
    auto airEntry = [list]() {
        auto* entry = addChild(list, new TagCompound());
        addChild(entry, new TagString("Name", "minecraft:air"));
    };
    // An empty palette is written as a single air entry, so the list is never empty.
    if (palette.isEmpty()) {
        airEntry();
        return;
    }
    for (const BlockState& state : palette) {
        if (state.isAir) {
            airEntry();
            continue;
        }
        auto* entry = addChild(list, new TagCompound());
        addChild(entry, new TagString("Name", state.fullName()));
        // statesTag hands over a new compound, which is attached when it has children and deleted
        // otherwise.
        if (TagCompound* properties = state.statesTag(false)) {
            if (properties->childCount > 0) {
                properties->setName("Properties");
                addChild(entry, properties);
            } else {
                delete properties;
            }
        }
    }
}

void ChunkJavaV1451::compactPalette(QVector<BlockState>& palette, quint16* indices, quint16& airIndex)
{
    const int size = palette.size();
    // -1 marks entries no block uses. A pass over the indices sets the used ones to 0, and the
    // next loop replaces them with their new positions.
    QVector<qint32> remap(size, -1);
    for (int i = 0; i < kSectionBlocks; ++i) {
        if (indices[i] < size)
            remap[indices[i]] = 0;
    }
    QVector<BlockState> kept;
    // Kept entries preserve their order. For example, with [air, stone, dirt] and only 0 and 2
    // used, the result is [air, dirt] and index 2 becomes 1.
    for (int p = 0; p < size; ++p) {
        if (remap[p] < 0)
            continue;
        remap[p] = kept.size();
        kept.append(std::move(palette[p]));
    }
    // Indices that pointed outside the palette become 0.
    for (int i = 0; i < kSectionBlocks; ++i)
        indices[i] = indices[i] < size ? quint16(remap[indices[i]]) : 0;
    // 0xFFFF means that no air entry survived.
    airIndex = airIndex < size && remap[airIndex] >= 0 ? quint16(remap[airIndex]) : quint16(0xFFFF);
    palette = std::move(kept);
}

quint16 ChunkJavaV1451::paletteIndexFor(QVector<BlockState>& palette, quint16* indices, quint16& airIndex,
                                        const BlockState& block)
{
    // A linear search, so an equal state is reused rather than appended again.
    for (int p = 0; p < palette.size(); ++p) {
        if (palette.at(p).matches(block, false))
            return quint16(p);
    }
    // Positions are 16-bit: a palette that filled them is compacted first
    // (4096 blocks never use more than 4096 entries).
    if (palette.size() >= 0xFFFF)
        compactPalette(palette, indices, airIndex);
    // The new entry goes at the end, so existing indices stay valid.
    palette.append(block);
    const quint16 position = quint16(palette.size() - 1);
    if (block.isAir)
        airIndex = position;
    return position;
}

// ---------------------------------------------------------------- the chunk

ChunkJavaV1451::ChunkJavaV1451(int x, int z, quint8 dimension) : Chunk(x, z, dimension, 0, JAVA_1451)
{
    // store() picks its tags from versionInfo, so a new chunk is laid out by what this call
    // returns until versionInfo is changed.
    versionInfo = versionInfoFromNumber(0, 2730);
}

ChunkJavaV1451::~ChunkJavaV1451() = default;

void ChunkJavaV1451::reset()
{
    Level = nullptr;
    InhabitedTime = nullptr;
    Heightmaps = nullptr;
    MOTION_BLOCKING = MOTION_BLOCKING_NO_LEAVES = LIGHT_BLOCKING = OCEAN_FLOOR = WORLD_SURFACE = nullptr;
    Status = nullptr;
    Biomes = nullptr;
    Sections = nullptr;
    DataVersion = nullptr;
    TileTicks = nullptr;
    LiquidTicks = nullptr;
    // 1451 stands when the tree has no INT DataVersion, since parse overrides it only if the tag
    // exists.
    dataVersion = 1451;
    for (Section& s : sections)
        s = Section();
}

void ChunkJavaV1451::writeBack()
{
    // The layout comes from versionInfo, not from the layout the arrays were read in.
    const bool padded = versionInfo.paddedLongArrays != 0;
    for (Section& s : sections) {
        if (s.Y)
            writeSection(s, padded);
    }
}

TagCompound* ChunkJavaV1451::tag()
{
    // The section records keep palettes and indices apart from the tree, so they are written back
    // before the tree is handed out.
    writeBack();
    return root;
}

QByteArray ChunkJavaV1451::serialize()
{
    writeBack();
    return root ? parser.serialize(root) : QByteArray();
}

int ChunkJavaV1451::version()
{
    // Read straight from the tree on each call, with 1451 when the tag is absent.
    return intValue(root, "DataVersion", 1451);
}

void ChunkJavaV1451::parse()
{
    // parse runs once. Later calls keep the decoded records, including unsaved changes made by
    // setBlock.
    if (parsed)
        return;
    reset();
    if (!root)
        root = new TagCompound();
    // The DataVersion must be known before the sections are read, because readPalette stamps it on
    // every state.
    DataVersion = childOf<TagInt>(root, "DataVersion", Tag::INT);
    if (DataVersion)
        dataVersion = DataVersion->value;

    Level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    // Without Level the chunk counts as parsed and empty, and blockAt returns null everywhere.
    if (!Level) {
        parsed = true;
        return;
    }
    Sections = compoundList(Level, "Sections");
    if (Sections) {
        for (const QSharedPointer<Tag>& child : Sections->children) {
            auto* compound = static_cast<TagCompound*>(child.data());
            auto* y = childOf<TagByte>(compound, "Y", Tag::BYTE);
            if (!y)
                continue;
            // Y is taken as an unsigned byte, the same mapping that blockAt and setBlock apply to
            // y >> 4, so Y -1 lands at 255. A later section with the same Y replaces an earlier
            // one.
            Section& s = sections[quint8(y->value)];
            s = Section();
            s.section = compound;
            s.Y = y;
            s.Palette = compoundList(compound, "Palette");
            s.BlockStates = childOf<TagLongArray>(compound, "BlockStates", Tag::LONG_ARRAY);
            s.SkyLight = childOf<TagByteArray>(compound, "SkyLight", Tag::BYTE_ARRAY);
            s.BlockLight = childOf<TagByteArray>(compound, "BlockLight", Tag::BYTE_ARRAY);
            readPalette(s.Palette, dataVersion, s.palette);
            // A section without a palette gets no indices, and blockAt returns null inside it.
            if (s.palette.isEmpty())
                continue;
            // A successful decode writes every entry; otherwise they are zeroed.
            s.indices.reset(new quint16[kSectionBlocks]);
            // A single-entry palette needs no longs: every block is entry 0.
            if (s.palette.size() <= 1 || !s.BlockStates
                || !decodeIndices(s.BlockStates->data, s.palette.size(), false, s.indices.get()))
                std::fill_n(s.indices.get(), kSectionBlocks, quint16(0));
        }
    }
    // These are only located; nothing here checks their sizes.
    Biomes = childOf<TagIntArray>(Level, "Biomes", Tag::INT_ARRAY);
    Status = childOf<TagString>(Level, "Status", Tag::STRING);
    InhabitedTime = childOf<TagLong>(Level, "InhabitedTime", Tag::LONG);
    Heightmaps = childOf<TagCompound>(Level, "Heightmaps", Tag::COMPOUND);
    if (Heightmaps) {
        MOTION_BLOCKING = childOf<TagLongArray>(Heightmaps, "MOTION_BLOCKING", Tag::LONG_ARRAY);
        MOTION_BLOCKING_NO_LEAVES = childOf<TagLongArray>(Heightmaps, "MOTION_BLOCKING_NO_LEAVES", Tag::LONG_ARRAY);
        LIGHT_BLOCKING = childOf<TagLongArray>(Heightmaps, "LIGHT_BLOCKING", Tag::LONG_ARRAY);
        OCEAN_FLOOR = childOf<TagLongArray>(Heightmaps, "OCEAN_FLOOR", Tag::LONG_ARRAY);
        WORLD_SURFACE = childOf<TagLongArray>(Heightmaps, "WORLD_SURFACE", Tag::LONG_ARRAY);
    }
    TileTicks = compoundList(Level, "TileTicks");
    LiquidTicks = compoundList(Level, "LiquidTicks");
    parsed = true;
}

void ChunkJavaV1451::writeSection(Section& record, bool padded)
{
    // Unchanged sections keep the tree's arrays exactly as they were read.
    if (!record.changed || !record.section)
        return;
    if (!record.Palette) {
        // A child of the same name but another type would shadow nothing we
        // write: lookups take the last child, and ours is appended last.
        record.Palette = addChild(record.section, new TagList("Palette"));
    }
    // A changed section without indices has every block at entry 0.
    if (!record.indices)
        record.indices.reset(new quint16[kSectionBlocks]());
    if (record.palette.size() > kMaxPaletteSize)
        compactPalette(record.palette, record.indices.get(), record.airIndex);
    writePalette(record.Palette, record.palette);
    if (!record.BlockStates)
        record.BlockStates = addChild(record.section, new TagLongArray("BlockStates"));
    // The array is replaced whole, since its length depends on the palette size and layout.
    record.BlockStates->data = packBlockStates(padded, record.indices.get(), record.palette.size());
    record.changed = false;
}

BlockState* ChunkJavaV1451::blockAt(int x, int z, int y)
{
    // Within this range y >> 4 stays between -127 and 126.
    if (y < -2032 || y > 2030)
        return nullptr;
    parse();
    // Before DataVersion 2834, based on the read dataVersion, only y 0 to 255 is accepted.
    if (dataVersion < 2834 && (y < 0 || y > 255))
        return nullptr;
    const Section& s = sections[quint8(y >> 4)];
    if (!s.Y || s.palette.isEmpty() || !s.indices)
        return nullptr;
    // Memory order: x * 256 + z * 16 + y within the section.
    const quint16 p = s.indices[((x & 15) << 8) | ((z & 15) << 4) | (y & 15)];
    if (p >= s.palette.size())
        return nullptr;
    // The caller gets a clone, not the palette's own state.
    return s.palette.at(p).clone();
}

void ChunkJavaV1451::setBlock(int x, int z, int y, const BlockState& block)
{
    if (y < -2032 || y > 2030)
        return;
    // Unlike blockAt, this check uses versionInfo's version rather than the DataVersion read from
    // the tree.
    if (versionInfo.version < 2834 && (y < 0 || y > 255))
        return;
    // Only name-and-states blocks can go into a palette written as Name and Properties.
    if (block.blockFormat != BlockState::NAME_STATES)
        return;
    parse();
    if (!Level)
        Level = addChild(root, new TagCompound("Level"));
    if (!Sections) {
        // A "Sections" of another kind is replaced, since only a list of
        // compounds can hold sections.
        Sections = addChild(Level, new TagList("Sections"));
    }
    const int sectionY = y >> 4;
    Section& s = sections[quint8(sectionY)];
    // Missing parts are created in order, so a new section gets its compound, its Y byte and
    // zeroed indices.
    if (!s.section)
        s.section = addChild(Sections, new TagCompound());
    if (!s.Y)
        s.Y = addChild(s.section, new TagByte("Y", qint8(sectionY)));
    if (!s.indices)
        s.indices.reset(new quint16[kSectionBlocks]());
    s.changed = true;
    // A new section's positions all hold index 0: make that entry air, so
    // that the first block set does not fill the whole section.
    if (s.palette.isEmpty() && !block.isAir)
        paletteIndexFor(s.palette, s.indices.get(), s.airIndex, BlockState::airNameStates);
    // Setting air into an empty palette makes air itself entry 0, so the section stays all air.
    const quint16 p = paletteIndexFor(s.palette, s.indices.get(), s.airIndex, block);
    // s.changed is already set, so writeBack will repack this section.
    s.indices[((x & 15) << 8) | ((z & 15) << 4) | (y & 15)] = p;
}

void ChunkJavaV1451::store()
{
    if (!root)
        root = new TagCompound();
    // The old tree is discarded and every pointer is reset, so none points into removed tags.
    root->clear();
    reset();

    Level = addChild(root, new TagCompound("Level"));
    addChild(Level, new TagInt("xPos", x));
    addChild(Level, new TagInt("zPos", z));
    addChild(Level, new TagLong("LastUpdate", 0));
    InhabitedTime = addChild(Level, new TagLong("InhabitedTime", 0));
    if (versionInfo.statusFormat == 1)
        Status = addChild(Level, new TagString("Status", "postprocessed"));
    else if (versionInfo.statusFormat == 3)
        Status = addChild(Level, new TagString("Status", "full"));
    if (versionInfo.lightFormat == 2)
        addChild(Level, new TagByte("isLightOn", 1));
    else if (versionInfo.lightFormat == 3)
        addChild(Level, new TagByte("isLightOn", 0));
    // Biomes is zero-filled, with 256 ints for format 1 and 1024 for format 2.
    if (versionInfo.biomeFormat == 1 || versionInfo.biomeFormat == 2) {
        Biomes = addChild(Level, new TagIntArray("Biomes"));
        Biomes->data = QByteArray((versionInfo.biomeFormat == 1 ? 256 : 1024) * 4, 0);
    }
    if (versionInfo.heightMapFormat == 2 || versionInfo.heightMapFormat == 3) {
        Heightmaps = addChild(Level, new TagCompound("Heightmaps"));
        // 256 heights of 9 bits: unpadded 256 * 9 / 64 = 36 longs; padded, 7 per long, gives
        // ceil(256 / 7) = 37.
        const int longs = versionInfo.paddedLongArrays ? 37 : 36;
        auto heightmap = [&](const char* name) {
            auto* array = addChild(Heightmaps, new TagLongArray(name));
            array->data = QByteArray(longs * 8, 0);
            return array;
        };
        if (versionInfo.heightMapFormat == 2)
            LIGHT_BLOCKING = heightmap("LIGHT_BLOCKING");
        MOTION_BLOCKING = heightmap("MOTION_BLOCKING");
        MOTION_BLOCKING_NO_LEAVES = heightmap("MOTION_BLOCKING_NO_LEAVES");
        OCEAN_FLOOR = heightmap("OCEAN_FLOOR");
        WORLD_SURFACE = heightmap("WORLD_SURFACE");
    }
    // DataVersion goes on the root, beside Level, matching where parse looks for it.
    DataVersion = addChild(root, new TagInt("DataVersion", versionInfo.version));
    Sections = addChild(Level, new TagList("Sections"));
    TileTicks = addChild(Level, new TagList("TileTicks"));
    if (versionInfo.hasLiquidTicks)
        LiquidTicks = addChild(Level, new TagList("LiquidTicks"));
    dataVersion = versionInfo.version;
    // The chunk is marked parsed so that a later parse() does not reset the records it just set
    // up.
    parsed = true;
}
