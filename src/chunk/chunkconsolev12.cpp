#include "chunk/chunkconsolev12.h"

#include "chunk/blockstate.h"
#include "chunk/chunkconsolecodec.h"
#include "chunk/chunkformat.h"
#include "chunk/tagaccess.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"

#include <cstring>

namespace {

constexpr int kHeaderSize = 76;  // fixed fields, region length, offsets, lengths
constexpr int kWordsSize = 128;  // 64 cell words of a section
constexpr quint16 kWaterValue = 0x0080; // id 8, data 0

inline int valueOffset(int x, int z, int y)
{
    return 2 * ((x * 16 + z) * 256 + y);
}

// Byte offset in Blocks/Liquid of position m (x * 16 + z * 4 + y) of the
// cell at x 4i, z 4j, y 4k of section s.
inline int cellValueOffset(int s, int i, int j, int k, int m)
{
    return valueOffset(4 * i + (m >> 4), 4 * j + ((m >> 2) & 3), 16 * s + 4 * k + (m & 3));
}

inline quint16 loadLE(const char* p)
{
    return vxlbytes::load<quint16>(p, true);
}

inline void storeLE(char* p, quint16 v)
{
    vxlbytes::store<quint16>(p, v, true);
}

// Palette index of position m from b bit planes starting at `planes`.
inline int planeIndex(const char* planes, int bits, int m)
{
    int index = 0;
    for (int p = 0; p < bits; ++p)
        index |= ((quint8(planes[p * 8 + (m >> 3)]) >> (7 - (m & 7))) & 1) << p;
    return index;
}

// Appends b planes of the 64 palette indices, each a 64-bit big-endian
// number whose bit 63 - m is bit p of position m's index.
void appendPlanes(QByteArray& out, const quint8* indices, int bits)
{
    for (int p = 0; p < bits; ++p) {
        quint64 plane = 0;
        for (int m = 0; m < 64; ++m)
            plane |= quint64((indices[m] >> p) & 1) << (63 - m);
        vxlbytes::append<quint64>(out, plane, false);
    }
}

} // namespace

ChunkConsoleV12::ChunkConsoleV12(int x, int z, quint8 dimension, int platform)
    : ChunkConsoleBinary(x, z, dimension, platform, CONSOLE_V12)
{
    versionInfo = versionInfoFromNumber(platform, 12);
}

ChunkConsoleV12::~ChunkConsoleV12()
{
    clearSectionMaps();
}

void ChunkConsoleV12::clearSectionMaps()
{
    for (SectionMap& map : sectionMaps) {
        for (const SectionEntry& entry : qAsConst(map)) {
            if (entry.ownsState)
                delete entry.state;
        }
        map.clear();
    }
}

void ChunkConsoleV12::resetFields()
{
    clearFields();
    liquid = nullptr;
    clearSectionMaps();
}

bool ChunkConsoleV12::readSection(const QByteArray& data, qint64 sectionAt, int s, char* blockValues,
                                  char* liquidValues)
{
    const qint64 size = data.size();
    if (sectionAt + kWordsSize > size)
        return false;
    const char* bytes = data.constData();
    const qint64 areaAt = sectionAt + kWordsSize;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k, ++n) {
                const quint16 word = loadLE(bytes + sectionAt + 2 * n);
                const int type = word >> 12;
                const int v = word & 0x0FFF;
                if (type == 0) {
                    for (int m = 0; m < 64; ++m) {
                        const int offset = cellValueOffset(s, i, j, k, m);
                        storeLE(blockValues + offset, quint16(v));
                        storeLE(liquidValues + offset, 0);
                    }
                    continue;
                }
                const qint64 cellAt = areaAt + qint64(v) * 4;
                const bool withLiquid = type & 1;
                const bool known = (type >= 2 && type <= 9) || type == 14 || type == 15;
                // The cell's liquid without its values, and the whole of a
                // cell of an unused type (1, 10 to 13), is 0.
                if (!withLiquid || !known) {
                    for (int m = 0; m < 64; ++m) {
                        const int offset = cellValueOffset(s, i, j, k, m);
                        storeLE(liquidValues + offset, 0);
                        if (!known)
                            storeLE(blockValues + offset, 0);
                    }
                }
                if (type >= 2 && type <= 9) {
                    const int bits = type / 2;
                    const int paletteSize = 1 << bits;
                    const qint64 cellSize = 2 * paletteSize + 8 * bits * (withLiquid ? 2 : 1);
                    if (cellAt + cellSize > size)
                        return false; // offsets are not bounded by D, but never pass the chunk
                    const char* palette = bytes + cellAt;
                    const char* planes = palette + 2 * paletteSize;
                    for (int m = 0; m < 64; ++m) {
                        const int offset = cellValueOffset(s, i, j, k, m);
                        std::memcpy(blockValues + offset, palette + 2 * planeIndex(planes, bits, m), 2);
                        if (withLiquid)
                            std::memcpy(liquidValues + offset, palette + 2 * planeIndex(planes + 8 * bits, bits, m), 2);
                    }
                } else if (type == 14 || type == 15) {
                    const qint64 cellSize = withLiquid ? 256 : 128;
                    if (cellAt + cellSize > size)
                        return false;
                    const char* values = bytes + cellAt;
                    for (int m = 0; m < 64; ++m) {
                        const int offset = cellValueOffset(s, i, j, k, m);
                        std::memcpy(blockValues + offset, values + 2 * m, 2);
                        if (withLiquid)
                            std::memcpy(liquidValues + offset, values + 128 + 2 * m, 2);
                    }
                }
            }
        }
    }
    return true;
}

void ChunkConsoleV12::readBinary(const QByteArray& data)
{
    // The old tree goes: no field may keep pointing into it.
    resetFields();
    TagCompound* newLevel = restartTree();
    auto fail = [this] { root->clear(); };

    const qint64 size = data.size();
    if (readHeader(data, newLevel, true) < 0)
        return fail();
    if (size < 28)
        return fail();
    const qint64 regionSize = readUInt16(data, 26, true);
    if (size < kHeaderSize + regionSize)
        return fail();

    // Every value is written once: readSection writes all of a section, and
    // an empty one is 0 wherever its offset points (no zero fill first: two
    // 128 KB arrays a chunk).
    QByteArray blockValues(kValueArraySize, Qt::Uninitialized);
    QByteArray liquidValues(kValueArraySize, Qt::Uninitialized);
    for (int s = 0; s < 16; ++s) {
        if (data.at(60 + s) == 0) {
            for (int column = 0; column < 256; ++column) {
                std::memset(blockValues.data() + valueOffset(column / 16, column % 16, 16 * s), 0, 32);
                std::memset(liquidValues.data() + valueOffset(column / 16, column % 16, 16 * s), 0, 32);
            }
            continue;
        }
        const qint64 sectionAt = kHeaderSize + readUInt16(data, 28 + 2 * s, false);
        if (!readSection(data, sectionAt, s, blockValues.data(), liquidValues.data()))
            return fail();
    }
    auto* blocksTag = new TagByteArray("Blocks");
    blocksTag->data = std::move(blockValues);
    newLevel->appendNew(QSharedPointer<Tag>(blocksTag));
    auto* liquidTag = new TagByteArray("Liquid");
    liquidTag->data = std::move(liquidValues);
    newLevel->appendNew(QSharedPointer<Tag>(liquidTag));

    qint64 pos = kHeaderSize + regionSize;
    if (!ChunkConsoleCodec::readLightArrays(data, pos, newLevel))
        return fail();
    if (!ChunkConsoleCodec::readTail(data, pos, newLevel, parser))
        return fail();
}

void ChunkConsoleV12::writeSection(QByteArray& region, const char* blockValues, const char* liquidValues, int s)
{
    QByteArray words;
    words.reserve(kWordsSize);
    QByteArray area;

    quint16 cellBlocks[64];
    quint16 cellLiquid[64];
    quint16 palette[17];
    quint8 blockIndices[64];
    quint8 liquidIndices[64];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                bool hasLiquid = false;
                for (int m = 0; m < 64; ++m) {
                    const int offset = cellValueOffset(s, i, j, k, m);
                    cellBlocks[m] = loadLE(blockValues + offset);
                    cellLiquid[m] = loadLE(liquidValues + offset);
                    hasLiquid = hasLiquid || cellLiquid[m] != 0;
                }

                // Distinct values in order of first appearance; counting
                // stops at 17, where the cell is written raw anyway.
                int count = 0;
                auto add = [&](quint16 value) {
                    for (int p = 0; p < count; ++p) {
                        if (palette[p] == value)
                            return;
                    }
                    if (count < 17)
                        palette[count++] = value;
                };
                for (int m = 0; m < 64 && count < 17; ++m) {
                    add(cellBlocks[m]);
                    if (cellLiquid[m] != 0) {
                        add(cellLiquid[m]);
                        add(0);
                    }
                }

                if (count == 1) {
                    if (palette[0] < 0x1000) {
                        vxlbytes::append<quint16>(words, palette[0], true);
                        continue;
                    }
                    add(0); // a value of 4096 or more cannot be a uniform word
                }

                const quint16 cellOffset = quint16(area.size() / 4);
                if (count <= 16) {
                    const int bits = count == 2 ? 1 : count <= 4 ? 2 : count <= 8 ? 3 : 4;
                    const int paletteSize = 1 << bits;
                    auto indexOf = [&](quint16 value) {
                        int p = 0;
                        while (palette[p] != value)
                            ++p;
                        return quint8(p);
                    };
                    // Every value is in the palette; with liquid, 0 is too.
                    for (int m = 0; m < 64; ++m)
                        blockIndices[m] = indexOf(cellBlocks[m]);
                    if (hasLiquid) {
                        for (int m = 0; m < 64; ++m)
                            liquidIndices[m] = indexOf(cellLiquid[m]);
                    }
                    quint16 word = quint16(cellOffset + bits * 0x2000);
                    for (int p = 0; p < paletteSize; ++p)
                        vxlbytes::append<quint16>(area, p < count ? palette[p] : quint16(0xFFFF), true);
                    appendPlanes(area, blockIndices, bits);
                    if (hasLiquid) {
                        appendPlanes(area, liquidIndices, bits);
                        word += 0x1000;
                    }
                    vxlbytes::append<quint16>(words, word, true);
                } else {
                    quint16 word = quint16(cellOffset + 0xE000);
                    for (int m = 0; m < 64; ++m)
                        vxlbytes::append<quint16>(area, cellBlocks[m], true);
                    if (hasLiquid) {
                        for (int m = 0; m < 64; ++m)
                            vxlbytes::append<quint16>(area, cellLiquid[m], true);
                        word += 0x1000;
                    }
                    vxlbytes::append<quint16>(words, word, true);
                }
            }
        }
    }
    region.append(words);
    region.append(area);
    region.append(256 - (kWordsSize + area.size()) % 256, '\0');
}

QByteArray ChunkConsoleV12::serialize()
{
    auto* levelTag = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    const auto* versionTag = childOf<TagByte>(levelTag, "Version", Tag::BYTE);
    if (!versionTag || versionTag->value != 12)
        return QByteArray();

    const QVector<ChunkConsoleCodec::FixedTag> fixed = fixedTags(Tag::LONG, kValueArraySize, "Liquid", kValueArraySize);
    QVector<const Tag*> taken;
    TagCompound rest;
    ChunkConsoleCodec::sortLevel(levelTag, fixed, taken, &rest);
    for (const Tag* t : qAsConst(taken)) {
        if (!t)
            return QByteArray();
    }

    // Block region: sections in order, each at the region's length so far.
    QByteArray region;
    quint16 offsets[16];
    quint8 lengths[16];
    const char* blockValues = takenArray(taken, Blocks).constData();
    const char* liquidValues = takenArray(taken, SecondArray).constData();
    for (int s = 0; s < 16; ++s) {
        const int start = region.size();
        offsets[s] = quint16(start);
        lengths[s] = 0;
        if (start > kMaxRegionSize)
            return QByteArray(); // the offset would wrap: the console could not read it
        // All-zero blocks make an empty section (liquid is not looked at).
        bool empty = true;
        for (int column = 0; column < 256 && empty; ++column) {
            const char* p = blockValues + valueOffset(column >> 4, column & 15, 16 * s);
            for (int b = 0; b < 32; ++b) {
                if (p[b] != 0) {
                    empty = false;
                    break;
                }
            }
        }
        if (empty)
            continue;
        writeSection(region, blockValues, liquidValues, s);
        lengths[s] = quint8((region.size() - start) / 256);
    }
    if (region.size() > kMaxRegionSize)
        return QByteArray(); // D is 16-bit: a longer region cannot be written

    QByteArray out;
    out.reserve(kHeaderSize + region.size() + 4096);
    writeHeader(out, 12, taken, true);
    vxlbytes::append<quint16>(out, quint16(region.size()), true);
    for (quint16 offset : offsets)
        vxlbytes::append<quint16>(out, offset, false);
    out.append(reinterpret_cast<const char*>(lengths), 16);
    out.append(region);

    if (!writeLightAndTail(out, taken, rest))
        return QByteArray();
    return out;
}

int ChunkConsoleV12::version()
{
    return levelVersionOr(12);
}

void ChunkConsoleV12::parse()
{
    if (parsed)
        return;
    if (findLevelTags()) {
        if (auto* t = childOf<TagByteArray>(level, "Liquid", Tag::BYTE_ARRAY))
            liquid = t;
    }
    parsed = true;
}

void ChunkConsoleV12::store()
{
    if (!root)
        root = new TagCompound();
    root->clear();
    resetFields();
    liquid = storeEmptyTree(kValueArraySize, "Liquid", kValueArraySize);
}

BlockState* ChunkConsoleV12::blockAt(int x, int z, int y)
{
    if (y < 0 || y > 255)
        return nullptr;
    parse();
    if (!blocks || blocks->data.size() != kValueArraySize)
        return nullptr;
    const quint16 value = loadLE(blocks->data.constData() + valueOffset(x & 15, z & 15, y));
    int id = value >> 4;
    quint8 waterlogged = 0;
    if (id >= 2048) {
        id -= 2048;
        waterlogged = 1;
    }
    auto* state = new BlockState(quint16(id), quint8(value & 15));
    state->version = 12;
    state->waterlogged = waterlogged;
    return state;
}

void ChunkConsoleV12::setBlock(int x, int z, int y, const BlockState& block)
{
    setPacked(x, z, y, packedValue(block));
}

qint32 ChunkConsoleV12::packedValue(const BlockState& block)
{
    if (block.blockFormat != BlockState::ID_DATA)
        return -1;
    const bool waterlogged = block.waterlogged == 1;
    const quint8 data = block.numericData();
    // Taken modulo 65536, as the 16-bit field keeps it.
    const quint16 value = quint16(quint32(block.numericId()) * 16u + (waterlogged ? 0x8000u : 0u)
                                  + ((data == 255 ? 0u : data) & 15u));
    return qint32(value) | (waterlogged ? 0x10000 : 0);
}

void ChunkConsoleV12::setPacked(int x, int z, int y, qint32 packed)
{
    if (y < 0 || y > 255 || packed < 0)
        return;
    if (!ensureBlockArrays(kValueArraySize, liquid, "Liquid", kValueArraySize))
        return;
    const int offset = valueOffset(x & 15, z & 15, y);
    storeLE(blocks->data.data() + offset, quint16(packed));
    if (packed & 0x10000)
        storeLE(liquid->data.data() + offset, kWaterValue);
}
