#include "chunk/chunkconsolebinary.h"

#include "chunk/tagaccess.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"

ChunkConsoleBinary::ChunkConsoleBinary(int x, int z, quint8 dimension, int platform, quint8 format)
    : Chunk(x, z, dimension, platform, format)
{
}

TagCompound* ChunkConsoleBinary::tag()
{
    return root;
}

QVector<ChunkConsoleCodec::FixedTag> ChunkConsoleBinary::fixedTags(Tag::Type inhabitedType, int blockBytes,
                                                                  const char* secondName, int secondBytes)
{
    return {
        {"xPos", Tag::INT, -1},
        {"zPos", Tag::INT, -1},
        {"LastUpdate", Tag::LONG, -1},
        {"InhabitedTime", inhabitedType, -1},
        {"Blocks", Tag::BYTE_ARRAY, blockBytes},
        {secondName, Tag::BYTE_ARRAY, secondBytes},
        {"BlockLight", Tag::BYTE_ARRAY, ChunkConsoleCodec::kNibbleArraySize},
        {"SkyLight", Tag::BYTE_ARRAY, ChunkConsoleCodec::kNibbleArraySize},
        {"HeightMap", Tag::BYTE_ARRAY, ChunkConsoleCodec::kColumnArraySize},
        {"Biomes", Tag::BYTE_ARRAY, ChunkConsoleCodec::kColumnArraySize},
        {"TerrainPopulatedFlags", Tag::SHORT, -1},
    };
}

const QByteArray& ChunkConsoleBinary::takenArray(const QVector<const Tag*>& taken, Slot slot)
{
    return static_cast<const TagArray*>(taken.at(slot))->data;
}

void ChunkConsoleBinary::clearFields()
{
    level = nullptr;
    heightMap = nullptr;
    biomes = nullptr;
    blocks = nullptr;
    inhabitedTime = nullptr;
    skyLight = nullptr;
    blockLight = nullptr;
    tileTicks = nullptr;
}

TagCompound* ChunkConsoleBinary::restartTree()
{
    parsed = false;
    if (!root)
        root = new TagCompound();
    root->clear();
    auto* newLevel = new TagCompound("Level");
    root->appendNew(QSharedPointer<Tag>(newLevel));
    return newLevel;
}

qint64 ChunkConsoleBinary::readHeader(const QByteArray& data, TagCompound* newLevel, bool withInhabitedTime)
{
    const qint64 end = withInhabitedTime ? 26 : 18;
    if (data.size() < end)
        return -1;
    newLevel->appendNew(QSharedPointer<Tag>(new TagByte("Version", qint8(readUInt16(data, 0, false) & 0xFF))));
    newLevel->appendNew(QSharedPointer<Tag>(new TagInt("xPos", readInt32(data, 2, false))));
    newLevel->appendNew(QSharedPointer<Tag>(new TagInt("zPos", readInt32(data, 6, false))));
    newLevel->appendNew(QSharedPointer<Tag>(new TagLong("LastUpdate", readInt64(data, 10, false))));
    if (withInhabitedTime)
        newLevel->appendNew(QSharedPointer<Tag>(new TagLong("InhabitedTime", readInt64(data, 18, false))));
    return end;
}

void ChunkConsoleBinary::writeHeader(QByteArray& out, int version, const QVector<const Tag*>& taken,
                                     bool withInhabitedTime)
{
    vxlbytes::append<quint16>(out, quint16(version), false);
    vxlbytes::append<quint32>(out, quint32(static_cast<const TagInt*>(taken.at(XPos))->value), false);
    vxlbytes::append<quint32>(out, quint32(static_cast<const TagInt*>(taken.at(ZPos))->value), false);
    vxlbytes::append<quint64>(out, quint64(static_cast<const TagLong*>(taken.at(LastUpdate))->value), false);
    if (withInhabitedTime)
        vxlbytes::append<quint64>(out, quint64(static_cast<const TagLong*>(taken.at(InhabitedTime))->value), false);
}

bool ChunkConsoleBinary::writeLightAndTail(QByteArray& out, const QVector<const Tag*>& taken,
                                           const TagCompound& rest) const
{
    ChunkConsoleCodec::writeLightArrays(out, takenArray(taken, SkyLight), takenArray(taken, BlockLight));
    return ChunkConsoleCodec::writeTail(out, takenArray(taken, HeightMap),
                                       static_cast<const TagShort*>(taken.at(Flags))->value,
                                       takenArray(taken, Biomes), &rest, parser);
}

int ChunkConsoleBinary::levelVersionOr(int fallback) const
{
    const auto* versionTag = childOf<TagByte>(childOf<TagCompound>(root, "Level", Tag::COMPOUND), "Version", Tag::BYTE);
    return versionTag ? versionTag->value : fallback;
}

TagCompound* ChunkConsoleBinary::findLevelTags()
{
    auto* levelTag = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    if (!levelTag)
        return nullptr;
    level = levelTag;
    if (auto* t = childOf<TagByteArray>(level, "Blocks", Tag::BYTE_ARRAY))
        blocks = t;
    if (auto* t = childOf<TagByteArray>(level, "Biomes", Tag::BYTE_ARRAY))
        biomes = t;
    if (auto* t = childOf<TagByteArray>(level, "HeightMap", Tag::BYTE_ARRAY))
        heightMap = t;
    if (auto* t = childOf<TagLong>(level, "InhabitedTime", Tag::LONG))
        inhabitedTime = t;
    // An empty list has no element type yet; it can still take ticks.
    auto* ticks = childOf<TagList>(level, "TileTicks", Tag::LIST);
    if (ticks && (ticks->listType == Tag::COMPOUND || ticks->listType == Tag::UNDEFINED))
        tileTicks = ticks;
    return level;
}

TagByteArray* ChunkConsoleBinary::storeEmptyTree(int blockBytes, const char* secondName, int secondBytes)
{
    level = new TagCompound("Level");
    root->appendNew(QSharedPointer<Tag>(level));
    level->appendNew(QSharedPointer<Tag>(new TagInt("xPos", x)));
    level->appendNew(QSharedPointer<Tag>(new TagInt("zPos", z)));
    level->appendNew(QSharedPointer<Tag>(new TagLong("LastUpdate", 0)));
    level->appendNew(QSharedPointer<Tag>(new TagShort("TerrainPopulatedFlags", 2046)));
    level->appendNew(QSharedPointer<Tag>(new TagByte("Version", qint8(versionInfo.version))));
    biomes = appendZeroArray(level, "Biomes", ChunkConsoleCodec::kColumnArraySize);
    heightMap = appendZeroArray(level, "HeightMap", ChunkConsoleCodec::kColumnArraySize);
    inhabitedTime = new TagLong("InhabitedTime", 0);
    level->appendNew(QSharedPointer<Tag>(inhabitedTime));
    blocks = appendZeroArray(level, "Blocks", blockBytes);
    TagByteArray* second = appendZeroArray(level, secondName, secondBytes);
    skyLight = appendZeroArray(level, "SkyLight", ChunkConsoleCodec::kNibbleArraySize);
    blockLight = appendZeroArray(level, "BlockLight", ChunkConsoleCodec::kNibbleArraySize);
    tileTicks = new TagList("TileTicks");
    level->appendNew(QSharedPointer<Tag>(tileTicks));
    parsed = true;
    return second;
}

bool ChunkConsoleBinary::ensureBlockArrays(int blockBytes, TagByteArray*& second, const char* secondName,
                                           int secondBytes)
{
    // Parsing first finds the arrays a loaded tree already has, so that no
    // second Level or Blocks is added beside them.
    parse();
    if (!level) {
        level = new TagCompound("Level");
        root->appendNew(QSharedPointer<Tag>(level));
    }
    if (!blocks)
        blocks = appendZeroArray(level, "Blocks", blockBytes);
    if (!second)
        second = appendZeroArray(level, secondName, secondBytes);
    // A damaged array is left alone rather than written out of its bounds
    // or replaced.
    return blocks->data.size() == blockBytes && second->data.size() == secondBytes;
}

TagByteArray* ChunkConsoleBinary::appendZeroArray(TagCompound* parent, const char* name, int size)
{
    auto* array = new TagByteArray(name, size);
    parent->appendNew(QSharedPointer<Tag>(array));
    return array;
}
