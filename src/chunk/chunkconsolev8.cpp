/*
 * Converts legacy console chunks between the binary layout of header versions 8 to 11 and a Level
 * tag tree, and reads and writes single blocks in that tree. readBinary decodes the header, two
 * block storages, two Data layer storages, the light arrays and the tail in that order. serialize
 * writes the same sequence back from the tags that sortLevel picks out. parse caches the Data and
 * Version pointers, so resetFields must run whenever the tree is replaced; otherwise a cached
 * pointer would outlive its tree.
 */
#include "chunk/chunkconsolev8.h"

#include "chunk/blockstate.h"
#include "chunk/chunkconsolecodec.h"
#include "chunk/chunkformat.h"
#include "chunk/nibblearray.h"
#include "chunk/tagaccess.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kIndexSize = 1024;    // 512 cell words
constexpr quint16 kUniformMark = 7; // low three bits of a uniform cell's word
// Bytes per cell by type: a palette of 2, 4 or 16 ids plus 64 indices of 1, 2 or 4 bits (2 + 8, 4
// + 16, 16 + 32), or 64 raw ids.
constexpr int kCellBytes[4] = {10, 20, 48, 64};

// Index into `Blocks` of position n (x * 16 + z * 4 + y) of the cell at
// x 4i, z 4j, y 4k of half h.
inline int cellBlockIndex(int half, int i, int j, int k, int n)
{
    // Example: half 1, i 0, j 0, k 1, n 5 gives x 0, z 1, y 5 and index ((16 + 0) * 16 + 1) * 128
    // + 5 = 32901. Because k stops at 31, y stays within the half's 0-127.
    const int x = 4 * i + (n >> 4);
    const int z = 4 * j + ((n >> 2) & 3);
    const int y = 4 * k + (n & 3);
    return ((half * 16 + x) * 16 + z) * 128 + y;
}

} // namespace

ChunkConsoleV8::ChunkConsoleV8(int x, int z, quint8 dimension, int platform)
    : ChunkConsoleBinary(x, z, dimension, platform, CONSOLE_V8)
{
    versionInfo = versionInfoFromNumber(platform, 11);
}

ChunkConsoleV8::~ChunkConsoleV8() = default;

void ChunkConsoleV8::resetFields()
{
    clearFields();
    dataNibbles = nullptr;
    levelVersion = 8;
    for (SectionMap& map : sectionMaps)
        map.clear();
}

// Decodes one half's storage at pos into out, which must already be zero because uniform cells of
// id 0 are skipped. On success pos moves past the storage. On any bounds failure pos is left as it
// was and false comes back.
bool ChunkConsoleV8::readBlockStorage(const QByteArray& data, qint64& pos, int half, char* out) const
{
    const qint64 size = data.size();
    if (pos + 4 > size)
        return false;
    const qint64 length = readUInt32(data, pos, false);
    // The index must lie inside the storage, and the storage inside the chunk.
    if (length < kIndexSize || pos + 4 + length > size)
        return false;
    const char* bytes = data.constData();
    const qint64 indexAt = pos + 4;
    const qint64 areaAt = indexAt + kIndexSize;

    // word follows the loops, so cell i, j, k reads word i * 128 + j * 32 + k. All 512 words lie
    // inside the index checked above, so only the cell offsets need their own bounds test.
    int word = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 32; ++k, ++word) {
                const quint16 w = vxlbytes::load<quint16>(bytes + indexAt + 2 * word, true);
                // This is checked before the type, since a uniform word's low two bits would also
                // read as type 3.
                if ((w & kUniformMark) == kUniformMark) {
                    const char id = char(w >> 8);
                    if (id == 0)
                        continue;
                    for (int n = 0; n < 64; ++n)
                        out[cellBlockIndex(half, i, j, k, n)] = id;
                    continue;
                }
                const int type = w & 3;
                // Bit 1 of the word belongs to the type, so the shifted value is masked to an even
                // offset: word 0x0085 is type 1 at offset 0x42 = 66.
                const qint64 cellAt = areaAt + ((w >> 1) & 0x7FFE);
                // Offsets are not bounded by L, but never reach past the chunk.
                if (cellAt + kCellBytes[type] > size)
                    return false;
                const char* cell = bytes + cellAt;
                if (type == 3) {
                    for (int n = 0; n < 64; ++n)
                        out[cellBlockIndex(half, i, j, k, n)] = cell[n];
                    continue;
                }
                // For type 1: 2 bits, 4 palette ids, and indices starting at byte 4 of the cell.
                // Position 5 then uses bit 10, which means byte 1 of the indices shifted right by
                // 2 and masked with 3.
                const int bits = 1 << type;        // 1, 2 or 4 bits per index
                const int paletteSize = 1 << bits; // 2, 4 or 16 ids
                const int mask = paletteSize - 1;
                const char* indices = cell + paletteSize;
                for (int n = 0; n < 64; ++n) {
                    const int bit = n * bits;
                    const int index = (quint8(indices[bit >> 3]) >> (bit & 7)) & mask;
                    out[cellBlockIndex(half, i, j, k, n)] = cell[index];
                }
            }
        }
    }
    pos += 4 + length;
    return true;
}

// Appends one half of the 65536 Blocks ids as a block storage. Cells go in index-word order, each
// in the smallest form its distinct ids allow. Their bytes go to the area in that same order, so
// each offset is the area's length at the moment the cell is appended.
void ChunkConsoleV8::writeBlockStorage(QByteArray& out, const char* ids, int half)
{
    QByteArray index;
    index.reserve(kIndexSize);
    QByteArray area;
    // Twice the data area's length: a cell word holds its offset / 2 in
    // bits 1-15 with the type in bits 0-1. At most 512 raw cells of 64 bytes
    // are written, so the last offset stays below 32768 and c below 65536.
    quint32 c = 0;

    // slotOf maps an id to its palette slot in the current cell, or -1 when the id is unseen. Only
    // the cell's own ids are reset at the end, which returns the table to all -1 without refilling
    // 256 entries.
    qint16 slotOf[256];
    std::fill(std::begin(slotOf), std::end(slotOf), qint16(-1));
    quint8 cellIds[64];
    quint8 palette[64];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 32; ++k) {
                int distinct = 0;
                for (int n = 0; n < 64; ++n) {
                    const quint8 id = quint8(ids[cellBlockIndex(half, i, j, k, n)]);
                    cellIds[n] = id;
                    if (slotOf[id] < 0) {
                        slotOf[id] = qint16(distinct);
                        palette[distinct++] = id;
                    }
                }

                if (distinct == 1) {
                    index.append(char(kUniformMark));
                    index.append(char(palette[0]));
                } else if (distinct <= 16) {
                    // 3 distinct ids take type 1 with one 0xFF slot, and 5 to 16 take type 2.
                    // Palette order is first appearance, which the slotOf indices follow.
                    const int type = distinct == 2 ? 0 : distinct <= 4 ? 1 : 2;
                    const int bits = 1 << type;
                    const int paletteSize = 1 << bits;
                    vxlbytes::append<quint16>(index, quint16(c + quint32(type)), true);
                    // Every step of c (20, 40, 96, 128 or 132) is a multiple of 4, so c's low two
                    // bits stay free for the type.
                    c += 2 * quint32(kCellBytes[type]);
                    for (int p = 0; p < paletteSize; ++p)
                        area.append(char(p < distinct ? palette[p] : 0xFF));
                    quint8 packed[32] = {};
                    for (int n = 0; n < 64; ++n) {
                        const int bit = n * bits;
                        packed[bit >> 3] |= quint8(slotOf[cellIds[n]] << (bit & 7));
                    }
                    area.append(reinterpret_cast<const char*>(packed), 64 * bits / 8);
                } else if (c % 8 == 4) {
                    // A raw cell at an offset that is 2 mod 4 would get a word
                    // ending in 111: two zero bytes move it to the next
                    // multiple of 4, and the word's offset bits point there.
                    vxlbytes::append<quint16>(index, quint16(c + 7), true);
                    // Example: c 20 (offset 10) pads the cell to offset 12. Its word 27 ends in
                    // 011, which reads as raw, and (27 >> 1) & 0x7FFE gives 12.
                    c += 132;
                    area.append(2, '\0');
                    area.append(reinterpret_cast<const char*>(cellIds), 64);
                } else {
                    vxlbytes::append<quint16>(index, quint16(c + 3), true);
                    c += 128;
                    area.append(reinterpret_cast<const char*>(cellIds), 64);
                }

                for (int p = 0; p < distinct; ++p)
                    slotOf[palette[p]] = -1;
            }
        }
    }
    vxlbytes::append<quint32>(out, quint32(kIndexSize + area.size()), false);
    out.append(index);
    out.append(area);
}

void ChunkConsoleV8::readBinary(const QByteArray& data)
{
    // The old tree goes: no field may keep pointing into it.
    resetFields();
    TagCompound* newLevel = restartTree();
    auto fail = [this] { root->clear(); };

    if (data.size() < 2)
        return fail();
    // The factory chooses this class by the low byte of the header version,
    // so the layout follows that byte too.
    const int v = readUInt16(data, 0, false) & 0xFF;
    // v > 8 tells readHeader that InhabitedTime follows LastUpdate; a negative pos means the
    // header could not be read.
    qint64 pos = readHeader(data, newLevel, v > 8);
    if (pos < 0)
        return fail();

    // Zero-filled because readBlockStorage leaves uniform air cells unwritten.
    QByteArray ids(kBlockCount, 0);
    for (int half = 0; half < 2; ++half) {
        if (!readBlockStorage(data, pos, half, ids.data()))
            return fail();
    }
    auto* blocksTag = new TagByteArray("Blocks");
    blocksTag->data = std::move(ids);
    newLevel->appendNew(QSharedPointer<Tag>(blocksTag));

    QByteArray nibbles(ChunkConsoleCodec::kNibbleArraySize, 0);
    for (int half = 0; half < 2; ++half) {
        if (!ChunkConsoleCodec::readLayerStorage(data, pos, nibbles.data(), half,
                                                 ChunkConsoleCodec::LayerRule::Data))
            return fail();
    }
    auto* dataTag = new TagByteArray("Data");
    dataTag->data = std::move(nibbles);
    newLevel->appendNew(QSharedPointer<Tag>(dataTag));

    if (!ChunkConsoleCodec::readLightArrays(data, pos, newLevel))
        return fail();
    if (!ChunkConsoleCodec::readTail(data, pos, newLevel, parser))
        return fail();
}

QByteArray ChunkConsoleV8::serialize()
{
    auto* levelTag = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    const auto* versionTag = childOf<TagByte>(levelTag, "Version", Tag::BYTE);
    if (!versionTag || versionTag->value < 8 || versionTag->value > 11)
        return QByteArray();
    const int v = versionTag->value;

    // Version 8 has no InhabitedTime field: the tag travels in the rest.
    const QVector<ChunkConsoleCodec::FixedTag> fixed = fixedTags(v > 8 ? Tag::LONG : Tag::UNDEFINED, kBlockCount,
                                                                 "Data", ChunkConsoleCodec::kNibbleArraySize);
    QVector<const Tag*> taken;
    TagCompound rest;
    ChunkConsoleCodec::sortLevel(levelTag, fixed, taken, &rest);
    // Every fixed slot must have been found; only InhabitedTime may be absent, and only for
    // version 8.
    for (int slot = 0; slot < taken.size(); ++slot) {
        if (!taken.at(slot) && (slot != InhabitedTime || v > 8))
            return QByteArray();
    }

    QByteArray out;
    out.reserve(8192);
    writeHeader(out, v, taken, v > 8);
    for (int half = 0; half < 2; ++half)
        writeBlockStorage(out, takenArray(taken, Blocks).constData(), half);
    for (int half = 0; half < 2; ++half)
        ChunkConsoleCodec::writeLayerStorage(out, takenArray(taken, SecondArray).constData(), half, false);
    if (!writeLightAndTail(out, taken, rest))
        return QByteArray();
    return out;
}

int ChunkConsoleV8::version()
{
    return levelVersionOr(8);
}

void ChunkConsoleV8::parse()
{
    // parsed is set even when findLevelTags fails, so a later call does not retry. In that case
    // dataNibbles stays null and levelVersion keeps its current value.
    if (parsed)
        return;
    if (findLevelTags()) {
        if (auto* t = childOf<TagByteArray>(level, "Data", Tag::BYTE_ARRAY))
            dataNibbles = t;
        if (auto* t = childOf<TagByte>(level, "Version", Tag::BYTE))
            levelVersion = t->value;
    }
    parsed = true;
}

void ChunkConsoleV8::store()
{
    if (!root)
        root = new TagCompound();
    root->clear();
    resetFields();
    dataNibbles = storeEmptyTree(kBlockCount, "Data", ChunkConsoleCodec::kNibbleArraySize);
    // levelVersion stays 8, as after construction: states read from an
    // output chunk carry the layout's base version.
}

BlockState* ChunkConsoleV8::blockAt(int x, int z, int y)
{
    if (y < 0 || y > 255)
        return nullptr;
    parse();
    // A missing or wrongly sized array gives null instead of an out-of-range read. x and z are
    // masked, so world coordinates address their column inside the chunk.
    if (!blocks || !dataNibbles || blocks->data.size() != kBlockCount
        || dataNibbles->data.size() != ChunkConsoleCodec::kNibbleArraySize)
        return nullptr;
    const int index = ChunkConsoleCodec::blockIndex(x & 15, z & 15, y);
    auto* state = new BlockState(quint8(blocks->data.constData()[index]),
                                 nibbleAt(dataNibbles->data.constData(), index));
    state->version = levelVersion;
    return state;
}

void ChunkConsoleV8::setBlock(int x, int z, int y, const BlockState& block)
{
    setPacked(x, z, y, packedValue(block));
}

qint32 ChunkConsoleV8::packedValue(const BlockState& block)
{
    if (block.blockFormat != BlockState::ID_DATA)
        return -1;
    const quint8 data = block.numericData();
    // Example: id 35 with data 14 gives 35 | 14 << 8 = 3619, while id 300 keeps only 44. Results
    // span 0 to 4095, which leaves -1 free to mean nothing to write.
    return qint32(block.numericId() & 0xFF) | qint32((data == 255 ? 0 : (data & 0x0F)) << 8);
}

void ChunkConsoleV8::setPacked(int x, int z, int y, qint32 packed)
{
    if (y < 0 || y > 255 || packed < 0)
        return;
    if (!ensureBlockArrays(kBlockCount, dataNibbles, "Data", ChunkConsoleCodec::kNibbleArraySize))
        return;

    const int index = ChunkConsoleCodec::blockIndex(x & 15, z & 15, y);
    blocks->data.data()[index] = char(packed & 0xFF);
    // packed >> 8 is at most 15 for a packedValue result, so it fits one nibble.
    setNibbleAt(dataNibbles->data.data(), index, quint8(packed >> 8));
}
