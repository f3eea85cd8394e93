#include "chunk/chunkconsolecodec.h"

#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

namespace {

constexpr int kLayers = 128;       // y levels per half
constexpr int kPageSize = 128;     // bytes per page: 256 nibbles
constexpr int kHalfSize = 16384;   // bytes of one half of a nibble array
constexpr quint8 kLayerZero = 0x80;
constexpr quint8 kLayerFifteen = 0x81;

// The nibble of column m (x * 16 + z) at height y of half h: byte offset into
// the array and whether it is the high nibble. A column's 128 heights are
// 64 consecutive bytes.
inline int columnByte(int half, int m, int y)
{
    return half * kHalfSize + m * 64 + (y >> 1);
}

TagByteArray* appendArray(TagCompound* parent, const char* name, QByteArray bytes)
{
    auto* array = new TagByteArray(name);
    array->data = std::move(bytes);
    parent->appendNew(QSharedPointer<Tag>(array));
    return array;
}

} // namespace

bool ChunkConsoleCodec::readLayerStorage(const QByteArray& data, qint64& pos, char* nibbles, int half,
                                         LayerRule rule)
{
    const qint64 size = data.size();
    if (pos < 0 || pos + 4 > size)
        return false;
    const qint64 pages = readUInt32(data, pos, false);
    // Index plus pages; 64-bit arithmetic cannot overflow for a 32-bit count.
    const qint64 storageEnd = pos + 4 + (pages + 1) * kPageSize;
    if (storageEnd > size)
        return false;

    const char* index = data.constData() + pos + 4;
    const char* pageArea = index + kLayers;
    const qint64 pageAreaOffset = pos + 4 + kLayers;
    for (int y = 0; y < kLayers; ++y) {
        const quint8 b = quint8(index[y]);
        if (b == kLayerZero)
            continue; // the array starts zero
        if (rule == LayerRule::Light && b >= kLayerFifteen) {
            if (b == kLayerFifteen) {
                const quint8 mask = (y & 1) ? 0xF0 : 0x0F;
                for (int m = 0; m < 256; ++m) {
                    char* byte = nibbles + columnByte(half, m, y);
                    *byte = char(quint8(*byte) | mask);
                }
            }
            continue;
        }
        // A page number may point past the count (the layout does not forbid
        // it), but never past the chunk's bytes.
        if (pageAreaOffset + qint64(b + 1) * kPageSize > size)
            return false;
        const char* page = pageArea + b * kPageSize;
        const int shift = (y & 1) ? 4 : 0;
        const quint8 keep = (y & 1) ? 0x0F : 0xF0;
        for (int q = 0; q < kPageSize; ++q) {
            const quint8 two = quint8(page[q]);
            char* low = nibbles + columnByte(half, 2 * q, y);
            char* high = nibbles + columnByte(half, 2 * q + 1, y);
            *low = char((quint8(*low) & keep) | ((two & 0x0F) << shift));
            *high = char((quint8(*high) & keep) | ((two >> 4) << shift));
        }
    }
    pos = storageEnd;
    return true;
}

void ChunkConsoleCodec::writeLayerStorage(QByteArray& out, const char* nibbles, int half, bool allFifteenMarker)
{
    quint8 index[kLayers];
    QByteArray pages;
    quint32 count = 0;
    char page[kPageSize];
    for (int y = 0; y < kLayers; ++y) {
        const int shift = (y & 1) ? 4 : 0;
        bool allZero = true;
        bool allFifteen = true;
        for (int q = 0; q < kPageSize; ++q) {
            const quint8 low = quint8(nibbles[columnByte(half, 2 * q, y)]) >> shift & 0x0F;
            const quint8 high = quint8(nibbles[columnByte(half, 2 * q + 1, y)]) >> shift & 0x0F;
            const quint8 two = quint8(low | (high << 4));
            page[q] = char(two);
            allZero = allZero && two == 0;
            allFifteen = allFifteen && two == 0xFF;
        }
        if (allZero) {
            index[y] = kLayerZero;
        } else if (allFifteenMarker && allFifteen) {
            index[y] = kLayerFifteen;
        } else {
            index[y] = quint8(count);
            pages.append(page, kPageSize);
            ++count;
        }
    }
    vxlbytes::append<quint32>(out, count, false);
    out.append(reinterpret_cast<const char*>(index), kLayers);
    out.append(pages);
}

bool ChunkConsoleCodec::readLightArrays(const QByteArray& data, qint64& pos, TagCompound* level)
{
    for (const char* name : {"SkyLight", "BlockLight"}) {
        QByteArray nibbles(kNibbleArraySize, 0);
        for (int half = 0; half < 2; ++half) {
            if (!readLayerStorage(data, pos, nibbles.data(), half, LayerRule::Light))
                return false;
        }
        appendArray(level, name, std::move(nibbles));
    }
    return true;
}

void ChunkConsoleCodec::writeLightArrays(QByteArray& out, const QByteArray& skyLight, const QByteArray& blockLight)
{
    for (int half = 0; half < 2; ++half)
        writeLayerStorage(out, skyLight.constData(), half, true);
    for (int half = 0; half < 2; ++half)
        writeLayerStorage(out, blockLight.constData(), half, false);
}

bool ChunkConsoleCodec::readTail(const QByteArray& data, qint64 pos, TagCompound* level, const NBTParser& parser)
{
    const qint64 size = data.size();
    if (pos + kColumnArraySize > size)
        return false;
    appendArray(level, "HeightMap", data.mid(int(pos), kColumnArraySize));
    pos += kColumnArraySize;
    if (pos + 2 > size)
        return false;
    level->appendNew(QSharedPointer<Tag>(new TagShort("TerrainPopulatedFlags", qint16(readUInt16(data, pos, false)))));
    pos += 2;
    if (pos + kColumnArraySize > size)
        return false;
    appendArray(level, "Biomes", data.mid(int(pos), kColumnArraySize));
    pos += kColumnArraySize;

    TagCompound* trailing = parser.parse(data, pos);
    if (!trailing)
        return true; // the chunk stands without its trailing tags
    // Last child first, each appended at the end of Level.
    while (!trailing->children.isEmpty()) {
        QSharedPointer<Tag> child = trailing->children.last();
        trailing->removeChild(trailing->children.size() - 1);
        level->appendNew(std::move(child));
    }
    delete trailing;
    return true;
}

bool ChunkConsoleCodec::writeTail(QByteArray& out, const QByteArray& heightMap, qint16 flags,
                                  const QByteArray& biomes, const TagCompound* rest, const NBTParser& parser)
{
    const QByteArray trailing = parser.serialize(rest);
    if (trailing.isEmpty())
        return false;
    out.append(heightMap);
    vxlbytes::append<quint16>(out, quint16(flags), false);
    out.append(biomes);
    out.append(trailing);
    return true;
}

void ChunkConsoleCodec::sortLevel(const TagCompound* level, const QVector<FixedTag>& fixed,
                                  QVector<const Tag*>& taken, TagCompound* rest)
{
    taken.fill(nullptr, fixed.size());
    for (const QSharedPointer<Tag>& child : level->children) {
        const Tag* tag = child.data();
        if (tag->type == Tag::BYTE && tag->name == "Version")
            continue;
        int slot = -1;
        for (int i = 0; i < fixed.size(); ++i) {
            if (tag->type == fixed.at(i).type && tag->name == fixed.at(i).name) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            if (Tag* copy = tag->clone())
                rest->appendNew(QSharedPointer<Tag>(copy));
            continue;
        }
        const int wanted = fixed.at(slot).size;
        if (wanted >= 0 && static_cast<const TagArray*>(tag)->data.size() != wanted)
            taken[slot] = nullptr; // dropped, and clears an earlier one
        else
            taken[slot] = tag;
    }
}
