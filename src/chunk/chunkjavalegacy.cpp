#include "chunk/chunkjavalegacy.h"

#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "chunk/nibblearray.h"
#include "chunk/tagaccess.h"
#include "nbt/tags.h"

namespace {

constexpr int kBlocks = 4096;

TagByteArray* addByteArray(TagCompound* parent, const char* name, int size)
{
    auto* array = new TagByteArray(name);
    array->data = QByteArray(size, 0);
    parent->appendNew(QSharedPointer<Tag>(array));
    return array;
}

} // namespace

ChunkJavaLegacy::ChunkJavaLegacy(int x, int z, quint8 dimension) : Chunk(x, z, dimension, 0, JAVA_LEGACY)
{
    versionInfo = versionInfoFromNumber(0, 1343);
}

TagCompound* ChunkJavaLegacy::tag()
{
    return root;
}

QByteArray ChunkJavaLegacy::serialize()
{
    return root ? parser.serialize(root) : QByteArray();
}

int ChunkJavaLegacy::version()
{
    return intValue(root, "DataVersion", 0);
}

void ChunkJavaLegacy::reset()
{
    Level = nullptr;
    InhabitedTime = nullptr;
    HeightMap = nullptr;
    Biomes = nullptr;
    Sections = nullptr;
    DataVersion = nullptr;
    TileTicks = nullptr;
    dataVersion = 0;
    for (Section& s : sections)
        s = Section();
}

void ChunkJavaLegacy::parse()
{
    if (parsed)
        return;
    reset();
    if (!root)
        root = new TagCompound();
    DataVersion = childOf<TagInt>(root, "DataVersion", Tag::INT);
    dataVersion = DataVersion ? DataVersion->value : 0;

    Level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    if (Level) {
        Sections = childOf<TagList>(Level, "Sections", Tag::LIST);
        if (Sections && Sections->listType == Tag::COMPOUND) {
            for (const QSharedPointer<Tag>& child : Sections->children) {
                auto* compound = static_cast<TagCompound*>(child.data());
                auto* y = childOf<TagByte>(compound, "Y", Tag::BYTE);
                if (!y || y->value < 0 || y->value > 15)
                    continue;
                Section& s = sections[y->value];
                s.section = compound;
                s.Y = y;
                s.Blocks = childOf<TagByteArray>(compound, "Blocks", Tag::BYTE_ARRAY);
                s.Data = childOf<TagByteArray>(compound, "Data", Tag::BYTE_ARRAY);
                s.SkyLight = childOf<TagByteArray>(compound, "SkyLight", Tag::BYTE_ARRAY);
                s.BlockLight = childOf<TagByteArray>(compound, "BlockLight", Tag::BYTE_ARRAY);
                s.Add = childOf<TagByteArray>(compound, "Add", Tag::BYTE_ARRAY);
            }
        } else if (Sections && Sections->listType != Tag::UNDEFINED) {
            Sections = nullptr; // a list of something else holds no sections
        }
        Biomes = childOf<TagByteArray>(Level, "Biomes", Tag::BYTE_ARRAY);
        InhabitedTime = childOf<TagLong>(Level, "InhabitedTime", Tag::LONG);
        HeightMap = childOf<TagIntArray>(Level, "HeightMap", Tag::INT_ARRAY);
        TileTicks = childOf<TagList>(Level, "TileTicks", Tag::LIST);
        if (TileTicks && TileTicks->listType != Tag::COMPOUND && TileTicks->listType != Tag::UNDEFINED)
            TileTicks = nullptr;
    }
    parsed = true;
}

BlockState* ChunkJavaLegacy::blockAt(int x, int z, int y)
{
    if (y < 0 || y > 255)
        return nullptr;
    parse();
    const Section& s = sections[y >> 4];
    if (!s.Y || !s.Blocks || !s.Data || s.Blocks->data.size() != kBlocks || s.Data->data.size() != kSectionNibbleBytes)
        return nullptr;
    const int i = ((y & 15) << 8) | ((z & 15) << 4) | (x & 15);
    int id = quint8(s.Blocks->data.constData()[i]);
    if (s.Add && s.Add->data.size() == kSectionNibbleBytes)
        id += 256 * nibbleAt(s.Add->data.constData(), i);
    auto* state = new BlockState(quint16(id), nibbleAt(s.Data->data.constData(), i));
    state->version = dataVersion;
    return state;
}

ChunkJavaLegacy::Section& ChunkJavaLegacy::ensureSection(int index)
{
    Section& s = sections[index];
    if (!s.section) {
        auto* compound = new TagCompound();
        Sections->appendNew(QSharedPointer<Tag>(compound));
        s.section = compound;
    }
    if (!s.Y) {
        s.Y = new TagByte("Y", qint8(index));
        s.section->appendNew(QSharedPointer<Tag>(s.Y));
    }
    // Arrays of the wrong size are replaced in place: the section is being
    // written, and a short array would lose the block anyway.
    auto ensureArray = [&](TagByteArray*& array, const char* name, int size) {
        if (!array)
            array = addByteArray(s.section, name, size);
        else if (array->data.size() != size)
            array->data = QByteArray(size, 0);
    };
    ensureArray(s.Blocks, "Blocks", kBlocks);
    ensureArray(s.Data, "Data", kSectionNibbleBytes);
    ensureArray(s.SkyLight, "SkyLight", kSectionNibbleBytes);
    ensureArray(s.BlockLight, "BlockLight", kSectionNibbleBytes);
    return s;
}

void ChunkJavaLegacy::setBlock(int x, int z, int y, const BlockState& block)
{
    if (y < 0 || y > 255 || block.blockFormat != BlockState::ID_DATA)
        return;
    // Parsing first finds the sections the tree already has, so that none is
    // added twice.
    parse();
    if (!Level) {
        Level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
        if (!Level) {
            Level = new TagCompound("Level");
            root->appendNew(QSharedPointer<Tag>(Level));
        }
    }
    if (!Sections) {
        Sections = childOf<TagList>(Level, "Sections", Tag::LIST);
        if (Sections && Sections->listType != Tag::COMPOUND && Sections->listType != Tag::UNDEFINED) {
            // Replace a list of another type: sections can only be compounds.
            Sections->clear();
        }
        if (!Sections) {
            Sections = new TagList("Sections");
            Level->appendNew(QSharedPointer<Tag>(Sections));
        }
    }
    Section& s = sections[y >> 4];
    if (!s.Y || !s.Blocks || !s.Data || !s.SkyLight || !s.BlockLight || s.Blocks->data.size() != kBlocks
        || s.Data->data.size() != kSectionNibbleBytes) {
        for (int i = 0; i < 16; ++i)
            ensureSection(i);
    }
    const int i = ((y & 15) << 8) | ((z & 15) << 4) | (x & 15);
    const int id = block.numericId();
    s.Blocks->data.data()[i] = char(id & 0xFF);
    if (id > 255) {
        if (!s.Add || s.Add->data.size() != kSectionNibbleBytes) {
            if (!s.Add)
                s.Add = addByteArray(s.section, "Add", kSectionNibbleBytes);
            else
                s.Add->data = QByteArray(kSectionNibbleBytes, 0);
        }
        setNibbleAt(s.Add->data.data(), i, quint8((id >> 8) & 0x0F));
    } else if (s.Add && s.Add->data.size() == kSectionNibbleBytes) {
        setNibbleAt(s.Add->data.data(), i, 0);
    }
    const quint8 data = block.numericData();
    setNibbleAt(s.Data->data.data(), i, data == 255 ? 0 : (data & 0x0F));
}

void ChunkJavaLegacy::store()
{
    if (!root)
        root = new TagCompound();
    root->clear();
    reset();

    Level = new TagCompound("Level");
    root->appendNew(QSharedPointer<Tag>(Level));
    Level->appendNew(QSharedPointer<Tag>(new TagInt("xPos", x)));
    Level->appendNew(QSharedPointer<Tag>(new TagInt("zPos", z)));
    Level->appendNew(QSharedPointer<Tag>(new TagLong("LastUpdate", 0)));
    InhabitedTime = new TagLong("InhabitedTime", 0);
    Level->appendNew(QSharedPointer<Tag>(InhabitedTime));
    if (versionInfo.statusFormat == 0)
        Level->appendNew(QSharedPointer<Tag>(new TagByte("TerrainPopulated", 1)));
    if (versionInfo.lightFormat == 0)
        Level->appendNew(QSharedPointer<Tag>(new TagByte("LightPopulated", 1)));
    else if (versionInfo.lightFormat == 1)
        Level->appendNew(QSharedPointer<Tag>(new TagByte("LightPopulated", 0)));
    if (versionInfo.biomeFormat == 0)
        Biomes = addByteArray(Level, "Biomes", 256);
    if (versionInfo.heightMapFormat == 1) {
        HeightMap = new TagIntArray("HeightMap");
        HeightMap->data = QByteArray(256 * 4, 0);
        Level->appendNew(QSharedPointer<Tag>(HeightMap));
    }
    if (versionInfo.version >= 100) {
        DataVersion = new TagInt("DataVersion", versionInfo.version);
        root->appendNew(QSharedPointer<Tag>(DataVersion));
        dataVersion = versionInfo.version;
    }
    Sections = new TagList("Sections");
    Level->appendNew(QSharedPointer<Tag>(Sections));
    TileTicks = new TagList("TileTicks");
    Level->appendNew(QSharedPointer<Tag>(TileTicks));
    for (int i = 0; i < 16; ++i)
        ensureSection(i);
    parsed = true;
}
