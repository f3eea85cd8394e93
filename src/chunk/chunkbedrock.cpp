#include "chunk/chunkbedrock.h"

#include "chunk/tagaccess.h"
#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"

#include <QMap>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint8 kTagData3D = 0x2B;
constexpr quint8 kTagVersion = 0x2C;
constexpr quint8 kTagData2D = 0x2D;
constexpr quint8 kTagData2DLegacy = 0x2E;
constexpr quint8 kTagSubChunk = 0x2F;
constexpr quint8 kTagTerrainLegacy = 0x30;
constexpr quint8 kTagTileEntities = 0x31;
constexpr quint8 kTagEntities = 0x32;
constexpr quint8 kTagPendingTicks = 0x33;
constexpr quint8 kTagBlockExtraData = 0x34;
constexpr quint8 kTagBiomeState = 0x35;
constexpr quint8 kTagFinalizedState = 0x36;
constexpr quint8 kTagBorderBlocks = 0x38;
constexpr quint8 kTagHardCodedSpawnAreas = 0x39;
constexpr quint8 kTagRandomTicks = 0x3A;
constexpr quint8 kTagChecksums = 0x3B;
constexpr quint8 kTagMetadataHash = 0x3F;
constexpr quint8 kTagBlendingData = 0x40;
constexpr quint8 kTagActorDigestVersion = 0x41;
constexpr quint8 kTagVersionLegacy = 0x76;

// Records kept as raw bytes under a name of their own.
struct RawRecord
{
    quint8 tag;
    const char* name;
};
const RawRecord kRawRecords[] = {
    {kTagChecksums, "Checksums"},       {kTagBiomeState, "BiomeState"},
    {kTagHardCodedSpawnAreas, "HardCodedSpawnAreas"}, {kTagBorderBlocks, "BorderBlocks"},
    {kTagBlockExtraData, "BlockExtraData"}, {kTagData3D, "Data3D"},
    {kTagData2D, "Data2D"},             {kTagData2DLegacy, "Data2DLegacy"},
    {kTagBlendingData, "BlendingData"}, {kTagTerrainLegacy, "TerrainLegacy"},
};

// One-byte records.
const RawRecord kByteRecords[] = {
    {kTagVersion, "Version"},
    {kTagVersionLegacy, "VersionLegacy"},
    {kTagActorDigestVersion, "ActorDigestVersion"},
};

const QByteArray kActorPrefix = QByteArrayLiteral("actorprefix");
const QByteArray kDigestPrefix = QByteArrayLiteral("digp");
const QByteArray kResolvedVersionKey = QByteArrayLiteral("VXL_METADATA_KEY_RESOLVED");

constexpr int kFirstNegativeStatesVersion = 9000015;  // palettes with named states
constexpr int kLastValPaletteVersion = 14060005;       // palettes with numeric "val"
constexpr int kFirstDeepWorldVersion = 18000002;       // worlds reach below y 0
constexpr int kFirstVersionFieldBlockVersion = 17760256; // packed 1.15.0.0

bool isLegacySubChunk(quint8 v)
{
    return v == 0 || (v >= 2 && v <= 7);
}

bool isPaletteSubChunk(quint8 v)
{
    return v == 1 || v == 8 || v == 9;
}

template <typename T>
T* append(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

TagByteArray* newByteArray(const QByteArray& name, const QByteArray& bytes)
{
    auto* t = new TagByteArray(name);
    t->data = bytes;
    return t;
}

// A record written in place: beginRecord appends the key and a value length
// of 0 and returns where that length lies; the value is then appended, and
// endRecord fills in its length.
int beginRecord(QByteArray& out, const QByteArray& key)
{
    vxlbytes::append<quint16>(out, quint16(key.size()), false);
    out += key;
    const int lengthAt = out.size();
    vxlbytes::append<quint32>(out, 0, false);
    return lengthAt;
}

void endRecord(QByteArray& out, int lengthAt)
{
    vxlbytes::store<quint32>(out.data() + lengthAt, quint32(out.size() - lengthAt - 4), false);
}

void appendRecord(QByteArray& out, const QByteArray& key, const QByteArray& value)
{
    const int lengthAt = beginRecord(out, key);
    out += value;
    endRecord(out, lengthAt);
}

// Named tags read one after another until the value ends. False when a tag
// cannot be read or (compoundsOnly) is not a compound, or (sameType) differs
// in type from the first: the record is then kept as raw bytes instead.
bool readTagSequence(const NBTParser& parser, const QByteArray& value, bool compoundsOnly, bool sameType,
                     QVector<QSharedPointer<Tag>>& out)
{
    qint64 offset = 0;
    while (offset < value.size()) {
        Tag* t = parser.readTag(value, offset, Tag::UNDEFINED);
        if (!t)
            return false;
        QSharedPointer<Tag> held(t);
        if (compoundsOnly && t->type != Tag::COMPOUND)
            return false;
        if (sameType && !out.isEmpty() && out.first()->type != t->type)
            return false;
        out.append(held);
    }
    return true;
}

// "0x" + lower-case hex of the key's bytes after the prefix.
QByteArray rawName(const QByteArray& remainder)
{
    return "0x" + remainder.toHex();
}

// The bytes spelt by a "0x..." name: an even number of hex digits, at least
// one byte; empty otherwise.
QByteArray rawNameBytes(const QByteArray& name)
{
    if (!name.startsWith("0x"))
        return QByteArray();
    const QByteArray digits = name.mid(2);
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return QByteArray();
    for (char c : digits) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return QByteArray();
    }
    return QByteArray::fromHex(digits);
}

int bitsForPalette(int paletteSize)
{
    if (paletteSize <= 2)
        return 1;
    if (paletteSize <= 4)
        return 2;
    if (paletteSize <= 8)
        return 3;
    if (paletteSize <= 16)
        return 4;
    if (paletteSize <= 32)
        return 5;
    if (paletteSize <= 64)
        return 6;
    if (paletteSize <= 256)
        return 8;
    return 16;
}

// Bits per block for a stored word count (the counts the format has), or 0.
int bitsForWordCount(int words)
{
    switch (words) {
    case 128: return 1;
    case 256: return 2;
    case 410: return 3;
    case 512: return 4;
    case 683: return 5;
    case 820: return 6;
    case 1024: return 8;
    case 2048: return 16;
    default: return 0;
    }
}

// One storage of a sub-chunk record at `pos`, appended to `list` as a
// compound with `Palette` and (header not 0) `BlockStates`. False, with
// `list` unchanged, when the storage cannot be read: a header width the
// format does not have, too few bytes, no palette entry, or a palette entry
// that is not a compound.
bool readStorage(const NBTParser& parser, const QByteArray& value, qint64& pos, TagList* list)
{
    if (pos >= value.size())
        return false;
    const quint8 header = quint8(value.at(int(pos)));
    ++pos;
    QSharedPointer<Tag> storageHeld(new TagCompound());
    auto* storage = static_cast<TagCompound*>(storageHeld.data());
    auto* palette = append(storage, new TagList("Palette"));

    // One named compound of the palette; false when the bytes hold none.
    const auto readPaletteCompound = [&]() {
        Tag* entry = parser.readTag(value, pos, Tag::UNDEFINED);
        if (!entry)
            return false;
        if (entry->type != Tag::COMPOUND) {
            delete entry;
            return false;
        }
        palette->appendNew(QSharedPointer<Tag>(entry));
        return true;
    };

    if (header == 0) {
        if (!readPaletteCompound())
            return false;
        list->appendNew(storageHeld);
        return true;
    }

    const bool runtime = header & 1;
    const int bits = (header >> 1) & 31;
    if (!ChunkBedrock::validBits(bits))
        return false;
    const qint64 wordBytes = qint64(ChunkBedrock::wordCount(bits)) * 4;
    if (value.size() - pos < wordBytes + 4)
        return false;
    auto* words = append(storage, new TagIntArray("BlockStates"));
    words->data = value.mid(int(pos), int(wordBytes));
    pos += wordBytes;
    const quint32 count = readUInt32LE(value, pos);
    pos += 4;
    // The writer needs at least one palette entry: a storage without one is
    // kept as raw bytes rather than dropped on the next save.
    if (count == 0)
        return false;
    if (runtime) {
        if (quint64(value.size() - pos) / 4 < count)
            return false;
        for (quint32 j = 0; j < count; ++j) {
            append(palette, new TagInt(QByteArray(), qint32(readUInt32LE(value, pos))));
            pos += 4;
        }
    } else {
        // Every entry takes at least one byte, so a count larger than what is
        // left fails at the end of the value.
        for (quint32 j = 0; j < count; ++j) {
            if (!readPaletteCompound())
                return false;
        }
    }
    list->appendNew(storageHeld);
    return true;
}

// The states text of a palette entry's `states` compound: "8_" STRING,
// "3_" INT, "1_" BYTE (signed decimal); other types leave an empty part.
QByteArray statesText(const TagCompound* states)
{
    QByteArray text;
    const int n = states->children.size();
    for (int i = 0; i < n; ++i) {
        const Tag* c = states->children.at(i).data();
        switch (c->type) {
        case Tag::STRING:
            text += "8_" + c->name + '=' + static_cast<const TagString*>(c)->value;
            break;
        case Tag::INT:
            text += "3_" + c->name + '=' + QByteArray::number(static_cast<const TagInt*>(c)->value);
            break;
        case Tag::BYTE:
            text += "1_" + c->name + '=' + QByteArray::number(int(static_cast<const TagByte*>(c)->value));
            break;
        default:
            break;
        }
        if (i + 1 < n)
            text += ',';
    }
    return text;
}

// Palette entries written straight from the layer's states, in the bytes the
// tree of BlockStorage::writeBack gives through the little-endian writer:
//   0x0A, u16 0 (a list element's empty name), then
//   "val" SHORT | "states" COMPOUND (its pairs, END) and "version" INT,
//   "name" STRING, END.
// Lengths, counts and numbers little-endian; a name or string is a u16
// length and its bytes.
void putTagHeader(QByteArray& out, Tag::Type type, const char* name, int length)
{
    out += char(type);
    vxlbytes::append<quint16>(out, quint16(length), true);
    out.append(name, length);
}

// A named STRING; false (out unchanged) past what the u16 lengths can say.
bool putString(QByteArray& out, const char* name, int nameLength, const char* value, int valueLength)
{
    if (nameLength > NBTParser::maxStringLength || valueLength > NBTParser::maxStringLength)
        return false;
    putTagHeader(out, Tag::STRING, name, nameLength);
    vxlbytes::append<quint16>(out, quint16(valueLength), true);
    out.append(value, valueLength);
    return true;
}

// The "states" compound of a NAME_STATES text as BlockState::statesTag(true)
// makes it, written straight.
bool putStates(QByteArray& out, const QByteArray& text)
{
    putTagHeader(out, Tag::COMPOUND, "states", 6);
    bool written = true;
    BlockState::forEachStatePart(text, [&](const char* key, int keyLength, const QByteArray& value) {
        const char kind = BlockState::typedStateKind(key, keyLength);
        if (!written || !kind)
            return;
        const char* name = key + 2;
        const int nameLength = keyLength - 2;
        if (nameLength > NBTParser::maxStringLength) {
            written = false;
        } else if (kind == '1') {
            putTagHeader(out, Tag::BYTE, name, nameLength);
            out += char(qint8(value.toInt()));
        } else if (kind == '3') {
            putTagHeader(out, Tag::INT, name, nameLength);
            vxlbytes::append<quint32>(out, quint32(value.toInt()), true);
        } else {
            written = putString(out, name, nameLength, value.constData(), value.size());
        }
    });
    if (!written)
        return false;
    out += char(Tag::END);
    return true;
}

// Appends the palette entry of `block`; false, with `out` as it was, when a
// string is too long for the format (the tree's writer refuses it too).
bool putPaletteEntry(QByteArray& out, const BlockState& block, int blockStateVersion, bool valPalette)
{
    const int start = out.size();
    const bool writeVal = valPalette || blockStateVersion <= 15;
    const bool writeStates = blockStateVersion >= 10;
    const bool writeVersion = blockStateVersion >= kFirstVersionFieldBlockVersion;
    const auto putVersion = [&] {
        putTagHeader(out, Tag::INT, "version", 7);
        vxlbytes::append<quint32>(out, quint32(blockStateVersion), true);
    };
    putTagHeader(out, Tag::COMPOUND, "", 0);
    if (!block.isAir && !block.data.isEmpty()) {
        if (block.blockFormat == BlockState::NAME_DATA && writeVal) {
            putTagHeader(out, Tag::SHORT, "val", 3);
            vxlbytes::append<quint16>(out, quint16(qint16(block.data.toInt())), true);
        } else if (block.blockFormat == BlockState::NAME_STATES && writeStates) {
            if (!putStates(out, block.data)) {
                out.truncate(start);
                return false;
            }
            if (writeVersion)
                putVersion();
        }
    } else if (writeVal) {
        putTagHeader(out, Tag::SHORT, "val", 3);
        vxlbytes::append<quint16>(out, 0, true);
    } else if (writeStates) {
        putTagHeader(out, Tag::COMPOUND, "states", 6);
        out += char(Tag::END);
        if (writeVersion)
            putVersion();
    }
    bool written = false;
    if (block.isAir) {
        written = putString(out, "name", 4, "minecraft:air", 13);
    } else {
        const QByteArray name = block.fullName();
        written = putString(out, "name", 4, name.constData(), name.size());
    }
    if (!written) {
        out.truncate(start);
        return false;
    }
    out += char(Tag::END);
    return true;
}

// Palette entries already written on this thread, by the text arrays of the
// state (shared between a conversion table's state and its copies in the
// palettes, so that a state written once is copied from then on) and the
// fields that choose the layout. A slot holds references to the arrays it
// was made from: while it does, no other text can take their place, so
// that equal array pointers mean equal texts. Direct-mapped: a new entry
// takes the place of an old one, which bounds the memory per thread.
class PaletteEntryCache
{
public:
    // Appends the entry of `block` as putPaletteEntry does.
    bool put(QByteArray& out, const BlockState& block, int blockStateVersion, bool valPalette)
    {
        const void* name = arrayOf(block.name);
        const void* data = arrayOf(block.data);
        const void* nameSpace = arrayOf(block.nameSpace);
        const quintptr mixed = reinterpret_cast<quintptr>(name) ^ (reinterpret_cast<quintptr>(data) >> 3)
            ^ (reinterpret_cast<quintptr>(nameSpace) >> 6);
        const quint64 h = (quint64(mixed) ^ (quint64(quint32(blockStateVersion)) << 20)) * 0x9E3779B97F4A7C15ull;
        Slot& slot = table[h >> (64 - kSlotBits)];
        if (slot.filled && arrayOf(slot.name) == name && arrayOf(slot.data) == data
            && arrayOf(slot.nameSpace) == nameSpace && slot.format == block.blockFormat
            && slot.isAir == block.isAir && slot.blockStateVersion == blockStateVersion && slot.valPalette == valPalette) {
            out += slot.bytes;
            return true;
        }
        const int start = out.size();
        if (!putPaletteEntry(out, block, blockStateVersion, valPalette))
            return false;
        slot.filled = true;
        slot.name = block.name;
        slot.data = block.data;
        slot.nameSpace = block.nameSpace;
        slot.format = block.blockFormat;
        slot.isAir = block.isAir;
        slot.blockStateVersion = blockStateVersion;
        slot.valPalette = valPalette;
        slot.bytes = out.mid(start);
        return true;
    }

    static PaletteEntryCache& local()
    {
        thread_local std::unique_ptr<PaletteEntryCache> cache(new PaletteEntryCache);
        return *cache;
    }

private:
    static constexpr int kSlotBits = 10;
    struct Slot
    {
        QByteArray name;
        QByteArray data;
        QByteArray nameSpace;
        QByteArray bytes;
        qint32 format = 0;
        qint32 blockStateVersion = 0;
        quint8 isAir = 0;
        bool valPalette = false;
        bool filled = false;
    };
    // The shared array behind a byte array (reading it detaches nothing).
    static const void* arrayOf(const QByteArray& a) { return const_cast<QByteArray&>(a).data_ptr(); }

    Slot table[1 << kSlotBits];
};

} // namespace

// ------------------------------------------------------------ BlockStorage

BlockStorage::BlockStorage(TagCompound* tag) : tag(tag), indices(new quint16[kBlocks]())
{
    if (tag) {
        paletteTag = compoundList(tag, "Palette");
        blockStatesTag = childOf<TagIntArray>(tag, "BlockStates", Tag::INT_ARRAY);
    }
}

BlockStorage::~BlockStorage()
{
    qDeleteAll(states);
}

void BlockStorage::markUnwritten()
{
    std::fill(indices.get(), indices.get() + kBlocks, kUnwritten);
    holdsUnwritten = true;
}

void BlockStorage::fillUnwritten(const BlockState& air)
{
    if (!holdsUnwritten)
        return;
    holdsUnwritten = false;
    quint16* const begin = indices.get();
    quint16* const end = begin + kBlocks;
    if (std::find(begin, end, kUnwritten) == end)
        return;
    if (airIndex >= states.size() || !states.at(airIndex)->isAir) {
        airIndex = 0xFFFF;
        for (int i = 0; i < states.size(); ++i) {
            if (states.at(i)->isAir) {
                airIndex = quint16(i);
                break;
            }
        }
    }
    if (airIndex == 0xFFFF) {
        // The palette cannot reach kUnwritten entries: 4096 positions and
        // the handlers' appends stop below it.
        if (states.size() >= kUnwritten)
            return;
        states.append(air.clone());
        airIndex = quint16(states.size() - 1);
    }
    std::replace(begin, end, kUnwritten, airIndex);
    modified = true;
}

void BlockStorage::writeBack(int blockStateVersion)
{
    if (!modified || !tag)
        return;
    TagList* palette = childOf<TagList>(tag, "Palette", Tag::LIST);
    if (!palette)
        palette = append(tag, new TagList("Palette"));
    TagIntArray* words = childOf<TagIntArray>(tag, "BlockStates", Tag::INT_ARRAY);
    if (!words)
        words = append(tag, new TagIntArray("BlockStates"));
    palette->clear();
    paletteTag = palette;
    blockStatesTag = words;

    const bool writeVal = valPalette || blockStateVersion <= 15;
    const bool writeStates = blockStateVersion >= 10;
    const bool writeVersion = blockStateVersion >= kFirstVersionFieldBlockVersion;

    for (const BlockState* block : qAsConst(states)) {
        auto* entry = append(palette, new TagCompound());
        if (!block->isAir && !block->data.isEmpty()) {
            if (block->blockFormat == BlockState::NAME_DATA && writeVal) {
                append(entry, new TagShort("val", qint16(block->data.toInt())));
            } else if (block->blockFormat == BlockState::NAME_STATES && writeStates) {
                TagCompound* s = block->statesTag(true);
                if (!s)
                    s = new TagCompound();
                s->name = "states";
                append(entry, s);
                if (writeVersion)
                    append(entry, new TagInt("version", blockStateVersion));
            }
        } else if (writeVal) {
            append(entry, new TagShort("val", 0));
        } else if (writeStates) {
            append(entry, new TagCompound("states"));
            if (writeVersion)
                append(entry, new TagInt("version", blockStateVersion));
        }
        append(entry, new TagString("name", block->isAir ? QByteArrayLiteral("minecraft:air") : block->fullName()));
    }
    words->data = ChunkBedrock::packBlockIndices(indices.get(), states.size(), nullptr);
}

// ---------------------------------------------------------------- SubChunk

void SubChunk::clear()
{
    section = nullptr;
    Y = nullptr;
    Version = nullptr;
    Blocks = nullptr;
    Data = nullptr;
    BlockStorages = nullptr;
    storages.clear();
    writableLayer = nullptr;
    newestBlockVersion = 0;
}

bool SubChunk::hasPaletteLayers() const
{
    return section && Version && isPaletteSubChunk(quint8(Version->value)) &&
           !Chunk::findTag(section, "UnrecognizedChunkData", Tag::BYTE_ARRAY);
}

void SubChunk::read(TagCompound* sectionTag, int gameVersion)
{
    clear();
    section = sectionTag;
    Y = childOf<TagByte>(sectionTag, "Y", Tag::BYTE);
    Version = childOf<TagByte>(sectionTag, "Version", Tag::BYTE);
    if (!Version)
        return;
    const quint8 v = quint8(Version->value);
    if (isLegacySubChunk(v)) {
        Blocks = childOf<TagByteArray>(sectionTag, "Blocks", Tag::BYTE_ARRAY);
        Data = childOf<TagByteArray>(sectionTag, "Data", Tag::BYTE_ARRAY);
        return;
    }
    if (!isPaletteSubChunk(v))
        return;
    BlockStorages = compoundList(sectionTag, "BlockStorages");
    if (!BlockStorages)
        return;
    for (const QSharedPointer<Tag>& child : qAsConst(BlockStorages->children)) {
        auto* layer = new BlockStorage(static_cast<TagCompound*>(child.data()));
        storages.emplace_back(layer);
        const TagList* palette = layer->paletteTag;
        // A palette of runtime ids (or of anything but compounds) names no
        // blocks this program knows.
        const TagList* anyPalette = childOf<TagList>(layer->tag, "Palette", Tag::LIST);
        if (!palette && anyPalette && anyPalette->childCount > 0)
            layer->unreadable = true;
        if (palette) {
            for (int j = 0; j < palette->children.size(); ++j) {
                const auto* entry = static_cast<const TagCompound*>(palette->children.at(j).data());
                const auto* nameTag = childOf<TagString>(entry, "name", Tag::STRING);
                const int blockVersion = Chunk::intValue(entry, "version", 0);
                newestBlockVersion = std::max(newestBlockVersion, quint32(std::max(blockVersion, 0)));
                auto* block = new BlockState(BlockState::fromName(nameTag ? nameTag->value : QByteArray(), 255));
                block->cacheKey = j;
                if (const auto* states = childOf<TagCompound>(entry, "states", Tag::COMPOUND)) {
                    block->setDataText(statesText(states));
                    block->version = gameVersion;
                    if (blockVersion != 0) {
                        const int w = ChunkBedrock::bedrockVersionFromBlockVersion(blockVersion);
                        if (w != 0 && w < block->version)
                            block->version = w;
                    }
                    if (block->version < kFirstNegativeStatesVersion)
                        block->version = kFirstNegativeStatesVersion;
                } else if (const auto* val = childOf<TagShort>(entry, "val", Tag::SHORT)) {
                    block->setData(quint8(val->value));
                    block->version = qMin(gameVersion, kLastValPaletteVersion);
                    layer->valPalette = true;
                } else {
                    block->version = gameVersion;
                }
                layer->states.append(block);
            }
        }
        if (layer->states.size() > 1) {
            if (!layer->blockStatesTag || !ChunkBedrock::unpackBlockIndices(layer->blockStatesTag->data, layer->indices.get())) {
                std::fill(layer->indices.get(), layer->indices.get() + BlockStorage::kBlocks, quint16(0xFFFF));
                layer->unreadable = true;
            }
        }
    }
}

// ------------------------------------------------------------ ChunkBedrock

ChunkBedrock::ChunkBedrock(int x, int z, quint8 dimension) : Chunk(x, z, dimension, 1, BEDROCK)
{
    versionInfo = versionInfoFromNumber(1, 20080000);
}

ChunkBedrock::~ChunkBedrock()
{
    resetParsed();
}

void ChunkBedrock::resetParsed()
{
    Level = nullptr;
    Data2D = nullptr;
    Data3D = nullptr;
    BlendingData = nullptr;
    VersionLegacy = nullptr;
    Version = nullptr;
    Sections = nullptr;
    TerrainLegacy = nullptr;
    PendingTicks = nullptr;
    tickList = nullptr;
    currentTick = nullptr;
    for (SubChunk& entry : subChunks)
        entry.clear();
    gameVersion = 0;
    valPalettes = false;
    biomeStorages.clear();
}

QByteArray ChunkBedrock::keyPrefix(int x, int z, int dimension)
{
    QByteArray prefix;
    prefix.reserve(12);
    vxlbytes::append<quint32>(prefix, quint32(x), true);
    vxlbytes::append<quint32>(prefix, quint32(z), true);
    if (dimension != 0)
        vxlbytes::append<quint32>(prefix, quint32(dimension), true);
    return prefix;
}

quint32 ChunkBedrock::newestBlockVersion() const
{
    quint32 newest = 0;
    for (const SubChunk& entry : subChunks)
        newest = std::max(newest, entry.newestBlockVersion);
    return newest;
}

int ChunkBedrock::bedrockVersionFromChunkVersion(int v)
{
    if (v == 0)
        return 0;
    if (v < 0 || v <= 7)
        return 7001000;
    if (v <= 9)
        return 8000024;
    if (v <= 12)
        return 9000015;
    if (v <= 14)
        return 11000023;
    if (v <= 18)
        return 14060005;
    if (v <= 20)
        return 16040002;
    if (v == 21)
        return 16100004;
    if (v <= 38)
        return 17041001;
    if (v == 39)
        return 18000002;
    return 20080000;
}

int ChunkBedrock::bedrockVersionFromBlockVersion(int blockVersion)
{
    struct Step
    {
        quint32 below;
        int version;
    };
    static const Step steps[] = {
        {17760256, 14060004}, {17879555, 16221000}, {17959425, 19000004}, {18087969, 20000000},
        {18090528, 20010000}, {18095666, 20029999}, {18098179, 20040000}, {18100737, 20050002},
        {18105860, 20070999}, {18108419, 20079999},
    };
    const quint32 p = quint32(blockVersion);
    for (const Step& s : steps) {
        if (p < s.below)
            return s.version;
    }
    return 0;
}

bool ChunkBedrock::validBits(int bits)
{
    return (bits >= 1 && bits <= 6) || bits == 8 || bits == 16;
}

int ChunkBedrock::wordCount(int bits)
{
    if (bits <= 0 || bits > 32)
        return 0;
    const int perWord = 32 / bits;
    return BlockStorage::kBlocks / perWord + (quint8(perWord * bits) != 32 ? 1 : 0);
}

namespace {

// The words of 4096 values of a fixed width (known here, so that the loop
// over a word's values is unrolled): whole words first, then the last one,
// partly filled for 3, 5 and 6 bits. Values wider than the width lose their
// high bits.
template <int Bits>
QByteArray packWords(const quint16* indices)
{
    constexpr int perWord = 32 / Bits;
    constexpr quint32 mask = quint32((quint64(1) << Bits) - 1);
    constexpr int fullWords = BlockStorage::kBlocks / perWord;
    constexpr int rest = BlockStorage::kBlocks - fullWords * perWord;
    quint32 words[fullWords + (rest > 0 ? 1 : 0)];
    for (int w = 0; w < fullWords; ++w) {
        quint32 word = 0;
#pragma GCC unroll 32
        for (int j = 0; j < perWord; ++j)
            word |= (quint32(indices[j]) & mask) << (j * Bits);
        indices += perWord;
        words[w] = qToLittleEndian(word);
    }
    if constexpr (rest > 0) {
        quint32 word = 0;
        for (int j = 0; j < rest; ++j)
            word |= (quint32(indices[j]) & mask) << (j * Bits);
        words[fullWords] = qToLittleEndian(word);
    }
    return QByteArray(reinterpret_cast<const char*>(words), int(sizeof(words)));
}

} // namespace

QByteArray ChunkBedrock::packBlockIndices(const quint16* indices, int paletteSize, quint8* bitsOut)
{
    const int bits = bitsForPalette(paletteSize);
    if (bitsOut)
        *bitsOut = quint8(bits);
    switch (bits) {
    case 1: return packWords<1>(indices);
    case 2: return packWords<2>(indices);
    case 3: return packWords<3>(indices);
    case 4: return packWords<4>(indices);
    case 5: return packWords<5>(indices);
    case 6: return packWords<6>(indices);
    case 8: return packWords<8>(indices);
    default: return packWords<16>(indices);
    }
}

namespace {

// The 4096 values of packed words of a fixed width: whole words first (the
// width known here, so that each word's values come out without a loop
// test; the loop is unrolled), then the values of the last word that lie
// inside the section.
template <int Bits>
void unpackWords(const char* data, quint16* indices)
{
    constexpr int perWord = 32 / Bits;
    constexpr quint32 mask = quint32((quint64(1) << Bits) - 1);
    constexpr int fullWords = BlockStorage::kBlocks / perWord;
    for (int w = 0; w < fullWords; ++w) {
        const quint32 word = vxlbytes::load<quint32>(data + 4 * w, true);
#pragma GCC unroll 32
        for (int j = 0; j < perWord; ++j)
            indices[j] = quint16((word >> (j * Bits)) & mask);
        indices += perWord;
    }
    constexpr int rest = BlockStorage::kBlocks - fullWords * perWord;
    if (rest > 0) {
        const quint32 word = vxlbytes::load<quint32>(data + 4 * fullWords, true);
        for (int j = 0; j < rest; ++j)
            indices[j] = quint16((word >> (j * Bits)) & mask);
    }
}

} // namespace

bool ChunkBedrock::unpackBlockIndices(const QByteArray& words, quint16* indices)
{
    const int bits = words.size() / 512;
    if (!validBits(bits) || words.size() != wordCount(bits) * 4)
        return false;
    const char* data = words.constData();
    switch (bits) {
    case 1: unpackWords<1>(data, indices); break;
    case 2: unpackWords<2>(data, indices); break;
    case 3: unpackWords<3>(data, indices); break;
    case 4: unpackWords<4>(data, indices); break;
    case 5: unpackWords<5>(data, indices); break;
    case 6: unpackWords<6>(data, indices); break;
    case 8: unpackWords<8>(data, indices); break;
    default: unpackWords<16>(data, indices); break;
    }
    return true;
}

int ChunkBedrock::version()
{
    if (resolvedVersion != 0)
        return int(resolvedVersion);
    const auto* level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    if (const auto* v = childOf<TagByte>(level, "Version", Tag::BYTE))
        return bedrockVersionFromChunkVersion(v->value);
    if (const auto* v = childOf<TagByte>(level, "VersionLegacy", Tag::BYTE))
        return bedrockVersionFromChunkVersion(v->value);
    return bedrockVersionFromChunkVersion(0);
}

// ----------------------------------------------------------------- loading

void ChunkBedrock::loadRecords(const QByteArray& bundle)
{
    // Records by key, bytewise: sub-chunks come in the order of their
    // unsigned y index (0 ... 127, then the negative ones).
    QMap<QByteArray, QByteArray> records;
    qint64 pos = 0;
    const qint64 size = bundle.size();
    while (pos < size) {
        if (size - pos < 2)
            break;
        const quint16 keyLength = readUInt16(bundle, pos, false);
        pos += 2;
        if (size - pos < qint64(keyLength) + 4)
            break;
        const QByteArray key = bundle.mid(int(pos), keyLength);
        pos += keyLength;
        const quint32 valueLength = readUInt32(bundle, pos, false);
        pos += 4;
        if (quint64(size - pos) < valueLength)
            break; // a damaged tail: keep what came before
        records.insert(key, bundle.mid(int(pos), int(valueLength)));
        pos += valueLength;
    }

    const QByteArray prefix = keyPrefix(x, z, dimension);
    resetParsed();
    parsed = false;
    resolvedVersion = 0;
    root->clear();
    auto* level = append(root, new TagCompound("Level"));
    QSharedPointer<Tag> entitiesHeld(new TagList("Entities"));
    auto* entities = static_cast<TagList*>(entitiesHeld.data());
    TagList* sections = nullptr;

    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const QByteArray& key = it.key();
        const QByteArray& value = it.value();
        if (key.size() > prefix.size() && key.startsWith(prefix)) {
            const QByteArray r = key.mid(prefix.size());
            const quint8 kind = quint8(r.at(0));
            bool handled = false;
            if (r.size() == 2 && kind == kTagSubChunk) {
                if (!sections) {
                    sections = append(level, new TagList("Sections"));
                    sections->listType = Tag::COMPOUND;
                }
                auto* section = append(sections, new TagCompound());
                append(section, new TagByte("Y", qint8(r.at(1))));
                readSubChunkRecord(section, value);
                handled = true;
            } else if (r.size() == 1) {
                for (const RawRecord& rec : kByteRecords) {
                    if (rec.tag == kind && value.size() == 1) {
                        append(level, new TagByte(rec.name, qint8(value.at(0))));
                        handled = true;
                    }
                }
                for (const RawRecord& rec : kRawRecords) {
                    if (rec.tag == kind) {
                        append(level, newByteArray(rec.name, value));
                        handled = true;
                    }
                }
                if (kind == kTagFinalizedState && value.size() == 4) {
                    append(level, new TagInt("FinalizedState", qint32(readUInt32LE(value, 0))));
                    handled = true;
                } else if (kind == kTagMetadataHash && value.size() == 8) {
                    append(level, new TagLong("MetadataHash", qint64(readUInt64LE(value, 0))));
                    handled = true;
                } else if (kind == kTagTileEntities || kind == kTagEntities || kind == kTagRandomTicks) {
                    // A value that is not wholly readable stays raw bytes.
                    QVector<QSharedPointer<Tag>> tags;
                    if (readTagSequence(parser, value, kind != kTagRandomTicks, kind == kTagRandomTicks, tags)) {
                        TagList* list = entities;
                        if (kind == kTagTileEntities)
                            list = append(level, new TagList("TileEntities"));
                        else if (kind == kTagRandomTicks)
                            list = append(level, new TagList("RandomTicks"));
                        for (const QSharedPointer<Tag>& t : qAsConst(tags))
                            list->appendNew(t);
                        handled = true;
                    }
                } else if (kind == kTagPendingTicks) {
                    qint64 offset = 0;
                    Tag* t = parser.readTag(value, offset, Tag::UNDEFINED);
                    if (t && t->type == Tag::COMPOUND && offset == value.size()) {
                        t->name = "PendingTicks";
                        level->appendNew(QSharedPointer<Tag>(t));
                        handled = true;
                    } else {
                        delete t;
                    }
                }
            }
            if (!handled)
                append(level, newByteArray(rawName(r), value));
        } else if (key.startsWith(kActorPrefix)) {
            if (TagCompound* entity = parser.parse(value, 0))
                entities->appendNew(QSharedPointer<Tag>(entity));
        } else if (key.startsWith(kDigestPrefix)) {
            // Rebuilt from the entities on writing.
        } else if (key == kResolvedVersionKey) {
            if (value.size() >= 4)
                resolvedVersion = readUInt32(value, 0, false);
        }
    }
    if (entities->childCount > 0)
        level->appendNew(entitiesHeld);
}

void ChunkBedrock::readSubChunkRecord(TagCompound* section, const QByteArray& value)
{
    if (value.isEmpty())
        return;
    const quint8 v = quint8(value.at(0));
    append(section, new TagByte("Version", qint8(v)));
    const auto keepRaw = [&] { append(section, newByteArray("UnrecognizedChunkData", value.mid(1))); };

    if (isLegacySubChunk(v)) {
        if (value.size() == 1 + 4096 + 2048 || value.size() == 1 + 4096 + 2048 + 4096) {
            append(section, newByteArray("Blocks", value.mid(1, 4096)));
            append(section, newByteArray("Data", value.mid(1 + 4096, 2048)));
        } else {
            keepRaw();
        }
        return;
    }
    if (!isPaletteSubChunk(v)) {
        keepRaw();
        return;
    }

    int count = 1;
    qint64 pos = 1;
    if (v == 8 || v == 9) {
        if (value.size() < (v == 9 ? 3 : 2)) {
            keepRaw();
            return;
        }
        count = quint8(value.at(1));
        pos = v == 9 ? 3 : 2;
    }
    QSharedPointer<Tag> listHeld(new TagList("BlockStorages"));
    auto* list = static_cast<TagList*>(listHeld.data());
    list->listType = Tag::COMPOUND;
    for (int i = 0; i < count; ++i) {
        if (!readStorage(parser, value, pos, list)) {
            keepRaw();
            return;
        }
    }
    // Bytes behind the last storage would be lost on writing: keep the
    // sub-chunk as it is instead.
    if (pos != value.size()) {
        keepRaw();
        return;
    }
    section->appendNew(listHeld);
}

// ----------------------------------------------------------------- parsing

void ChunkBedrock::parse()
{
    if (parsed)
        return;
    resetParsed();
    gameVersion = version();
    Level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    if (Level) {
        Sections = childOf<TagList>(Level, "Sections", Tag::LIST);
        if (Sections && Sections->listType == Tag::COMPOUND) {
            for (const QSharedPointer<Tag>& child : qAsConst(Sections->children)) {
                auto* section = static_cast<TagCompound*>(child.data());
                if (const auto* y = childOf<TagByte>(section, "Y", Tag::BYTE)) {
                    SubChunk& entry = subChunks[quint8(y->value)];
                    entry.read(section, gameVersion);
                    for (const auto& layer : entry.storages)
                        valPalettes = valPalettes || layer->valPalette;
                }
            }
        } else if (Sections && Sections->listType != Tag::UNDEFINED) {
            Sections = nullptr;
        }
        Version = childOf<TagByte>(Level, "Version", Tag::BYTE);
        VersionLegacy = childOf<TagByte>(Level, "VersionLegacy", Tag::BYTE);
        Data2D = childOf<TagByteArray>(Level, "Data2D", Tag::BYTE_ARRAY);
        Data3D = childOf<TagByteArray>(Level, "Data3D", Tag::BYTE_ARRAY);
        BlendingData = childOf<TagByteArray>(Level, "BlendingData", Tag::BYTE_ARRAY);
        TerrainLegacy = childOf<TagByteArray>(Level, "TerrainLegacy", Tag::BYTE_ARRAY);
        PendingTicks = childOf<TagCompound>(Level, "PendingTicks", Tag::COMPOUND);
        if (PendingTicks) {
            tickList = childOf<TagList>(PendingTicks, "tickList", Tag::LIST);
            if (tickList && tickList->listType != Tag::COMPOUND)
                tickList = nullptr;
            currentTick = childOf<TagInt>(PendingTicks, "currentTick", Tag::INT);
        }
    }
    parsed = true;
}

void ChunkBedrock::store()
{
    root->clear();
    resetParsed();
    Level = append(root, new TagCompound("Level"));
    append(Level, new TagInt("FinalizedState", 2));
    if (versionInfo.biomeFormat == 4)
        Data2D = append(Level, new TagByteArray("Data2D", 768));
    else if (versionInfo.biomeFormat == 5)
        Data3D = append(Level, new TagByteArray("Data3D", 512));
    if (versionInfo.chunkVersion < 20)
        VersionLegacy = append(Level, new TagByte("VersionLegacy", qint8(versionInfo.chunkVersion)));
    else
        Version = append(Level, new TagByte("Version", qint8(versionInfo.chunkVersion)));
    if (versionInfo.hasActorsVersion)
        append(Level, new TagByte("ActorsVersion", qint8(versionInfo.actorsVersion)));
    Sections = append(Level, new TagList("Sections"));
    PendingTicks = append(Level, new TagCompound("PendingTicks"));
    tickList = append(PendingTicks, new TagList("tickList"));
    currentTick = append(PendingTicks, new TagInt("currentTick", 0));
    if (versionInfo.blendingDataVersion != -1) {
        QByteArray bytes;
        vxlbytes::append<quint16>(bytes, quint16(versionInfo.blendingDataVersion), false);
        BlendingData = append(Level, newByteArray("BlendingData", bytes));
    }
    gameVersion = versionInfo.version;
    parsed = true;
}

// ------------------------------------------------------------ block access

BlockState* ChunkBedrock::blockAt(int bx, int bz, int by)
{
    if (by < -2032 || by > 2030)
        return nullptr;
    parse();
    if (gameVersion < kFirstDeepWorldVersion && (by < 0 || by > 255))
        return nullptr;
    const SubChunk& entry = subChunks[quint8(by >> 4)];
    if (!entry.Version || !entry.section)
        return nullptr;
    const int i = (bx & 15) * 256 + (bz & 15) * 16 + (by & 15);
    const quint8 v = quint8(entry.Version->value);
    if (isLegacySubChunk(v)) {
        if (!entry.Blocks || !entry.Data || entry.Blocks->data.size() != 4096 || entry.Data->data.size() != 2048)
            return nullptr;
        const quint8 id = quint8(entry.Blocks->data.at(i));
        const quint8 nibbles = quint8(entry.Data->data.at(i / 2));
        const quint8 data = (by & 1) ? quint8(nibbles >> 4) : quint8(nibbles & 15);
        auto* block = new BlockState(id, data);
        block->version = 0;
        return block;
    }
    if (!isPaletteSubChunk(v) || entry.storages.empty())
        return nullptr;
    const BlockStorage& layer = *entry.storages.front();
    if (layer.states.isEmpty())
        return nullptr;
    if (layer.states.size() == 1)
        return layer.states.first()->clone();
    const quint16 p = layer.indices[i];
    if (p >= layer.states.size())
        return nullptr;
    return layer.states.at(p)->clone();
}

bool ChunkBedrock::ensureSubChunk(SubChunk& entry, int section, int subChunkVersion)
{
    if (!Level) {
        Level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
        if (!Level)
            Level = append(root, new TagCompound("Level"));
    }
    if (!Sections) {
        Sections = childOf<TagList>(Level, "Sections", Tag::LIST);
        if (!Sections)
            Sections = append(Level, new TagList("Sections"));
    }
    if (!entry.section) {
        if (Sections->listType != Tag::COMPOUND && Sections->listType != Tag::UNDEFINED)
            return false;
        entry.section = append(Sections, new TagCompound());
    }
    if (!entry.Y)
        entry.Y = append(entry.section, new TagByte("Y", qint8(section)));
    if (!entry.Version)
        entry.Version = append(entry.section, new TagByte("Version", qint8(subChunkVersion)));
    if (!entry.BlockStorages) {
        entry.BlockStorages = append(entry.section, new TagList("BlockStorages"));
        entry.BlockStorages->listType = Tag::COMPOUND;
    }
    if (entry.storages.empty()) {
        auto* compound = append(entry.BlockStorages, new TagCompound());
        entry.storages.emplace_back(new BlockStorage(compound));
    }
    return true;
}

void ChunkBedrock::setBlock(int bx, int bz, int by, const BlockState& block)
{
    if (by < -2032 || by > 2030)
        return;
    if (versionInfo.version < kFirstDeepWorldVersion && (by < 0 || by > 255))
        return;
    if (block.blockFormat != BlockState::NAME_DATA && block.blockFormat != BlockState::NAME_STATES)
        return;
    if (!isPaletteSubChunk(quint8(versionInfo.subChunkVersion)))
        return; // a new sub-chunk of this version could not hold named blocks
    parse();

    const int section = by >> 4;
    SubChunk& entry = subChunks[quint8(section)];
    // A sub-chunk kept as legacy ids or raw bytes is written from those: a
    // layer added beside them would silently never be stored.
    if (entry.Version && !entry.hasPaletteLayers())
        return;
    if (!ensureSubChunk(entry, section, versionInfo.subChunkVersion))
        return;
    BlockStorage& layer = *entry.storages.front();
    if (layer.unreadable)
        return;

    // A new layer's positions all hold index 0: make that entry air, so that
    // the first block set does not fill the whole sub-chunk.
    if (layer.states.isEmpty())
        layer.valPalette = valPalettes;
    if (layer.states.isEmpty() && !block.isAir) {
        const BlockState& air =
            block.blockFormat == BlockState::NAME_DATA ? BlockState::airNameData : BlockState::airNameStates;
        layer.states.append(air.clone());
        layer.airIndex = 0;
    }
    int position = -1;
    for (int i = 0; i < layer.states.size() && i < 0xFFFF; ++i) {
        if (layer.states.at(i)->matches(block, false)) {
            position = i;
            break;
        }
    }
    if (position < 0) {
        if (layer.states.size() >= 0xFFFF)
            return; // no 16-bit index left
        layer.states.append(block.clone());
        position = layer.states.size() - 1;
        if (block.isAir)
            layer.airIndex = quint16(position);
    }
    layer.modified = true;
    const int at = (bx & 15) * 256 + (bz & 15) * 16 + (by & 15);
    layer.indices[at] = quint16(position);
    if (block.waterlogged == 1) {
        const int water = waterIndex(entry, block.blockFormat);
        if (water >= 0)
            entry.storages.at(1)->indices[at] = quint16(water);
    }
}

int ChunkBedrock::waterIndex(SubChunk& entry, int blockFormat)
{
    if (entry.storages.size() == 1) {
        if (!entry.BlockStorages)
            return -1;
        auto* compound = new TagCompound();
        entry.BlockStorages->addChild(compound);
        entry.storages.emplace_back(new BlockStorage(compound));
    }
    BlockStorage* water = entry.storages.at(1).get();
    if (water->unreadable)
        return -1;
    water->modified = true;
    if (water->states.isEmpty()) {
        water->states.append((blockFormat == BlockState::NAME_DATA ? BlockState::airNameData
                                                                   : BlockState::airNameStates).clone());
        water->airIndex = 0;
    }
    for (int i = 0; i < water->states.size(); ++i) {
        const BlockState* s = water->states.at(i);
        if (!s->isAir && s->name == "water" && (s->nameSpace.isEmpty() || s->nameSpace == "minecraft"))
            return i;
    }
    if (water->states.size() >= 0xFFFF)
        return -1; // no 16-bit index left
    // Still water, as the game writes the water of a waterlogged block.
    water->states.append(blockFormat == BlockState::NAME_DATA
                             ? new BlockState(BlockState::fromName("minecraft:water", 0))
                             : new BlockState(BlockState::fromNameStates("minecraft:water",
                                                                         QByteArrayLiteral("3_liquid_depth=0"))));
    return water->states.size() - 1;
}

// ----------------------------------------------------------------- writing

void ChunkBedrock::fillUnwrittenLayers()
{
    const BlockState& air =
        versionInfo.blockFormat == BlockState::NAME_DATA ? BlockState::airNameData : BlockState::airNameStates;
    for (SubChunk& entry : subChunks) {
        for (const auto& layer : entry.storages)
            layer->fillUnwritten(air);
    }
}

void ChunkBedrock::writeBackLayers()
{
    fillUnwrittenLayers();
    for (SubChunk& entry : subChunks) {
        if (!entry.section)
            continue;
        for (const auto& layer : entry.storages)
            layer->writeBack(versionInfo.blockStateVersion);
    }
}

TagCompound* ChunkBedrock::tag()
{
    writeBackLayers();
    return root;
}

namespace {

// Appends one storage of a layer the handlers or setBlock changed, from its
// states and indices (the tree of it is rebuilt only for tag()): header
// bits * 2, the packed words, the palette count and the entries. False
// when there is no palette entry or an entry cannot be written.
bool putChangedLayer(QByteArray& out, const BlockStorage& layer, int blockStateVersion)
{
    const int size = layer.states.size();
    if (size == 0)
        return false;
    quint8 bits = 0;
    const QByteArray words = ChunkBedrock::packBlockIndices(layer.indices.get(), size, &bits);
    out += char(bits * 2);
    out += words;
    vxlbytes::append<quint32>(out, quint32(size), true);
    PaletteEntryCache& cache = PaletteEntryCache::local();
    for (const BlockState* state : layer.states) {
        if (!cache.put(out, *state, blockStateVersion, layer.valPalette))
            return false;
    }
    return true;
}

// Appends the value of one sub-chunk record; false, with part of it
// appended, when the section does not hold what the format needs (the
// caller then leaves the record out of the bundle). `entry`:
// the chunk's entry of the section, whose changed layers are written from
// their states when they are this section's storages.
bool putSubChunkValue(QByteArray& out, const NBTParser& parser, const TagCompound* section, qint8 y, quint8 v,
                      const SubChunk* entry, int blockStateVersion)
{
    out += char(v);
    if (const auto* raw = childOf<TagByteArray>(section, "UnrecognizedChunkData", Tag::BYTE_ARRAY)) {
        out += raw->data;
        return true;
    }
    if (isLegacySubChunk(v)) {
        const auto* blocks = childOf<TagByteArray>(section, "Blocks", Tag::BYTE_ARRAY);
        const auto* data = childOf<TagByteArray>(section, "Data", Tag::BYTE_ARRAY);
        if (!blocks || !data || blocks->data.size() != 4096 || data->data.size() != 2048)
            return false;
        out += blocks->data;
        out += data->data;
        return true;
    }
    if (!isPaletteSubChunk(v))
        return false;
    const TagList* storages = compoundList(section, "BlockStorages");
    if (!storages)
        return false;
    const int n = quint8(storages->children.size());
    if (v == 1 && n == 0)
        return false;
    if (v == 8 || v == 9)
        out += char(n);
    if (v == 9)
        out += char(y);
    for (int i = 0; i < n && i < storages->children.size(); ++i) {
        const auto* storage = static_cast<const TagCompound*>(storages->children.at(i).data());
        if (entry && size_t(i) < entry->storages.size() && entry->storages[size_t(i)]->tag == storage
            && entry->storages[size_t(i)]->modified) {
            if (!putChangedLayer(out, *entry->storages[size_t(i)], blockStateVersion))
                return false;
            continue;
        }
        const auto* palette = childOf<TagList>(storage, "Palette", Tag::LIST);
        if (!palette || palette->children.isEmpty() ||
            (palette->listType != Tag::INT && palette->listType != Tag::COMPOUND))
            return false;
        const bool runtime = palette->listType == Tag::INT;
        QByteArray paletteBytes;
        for (const QSharedPointer<Tag>& entry : palette->children) {
            if (runtime) {
                vxlbytes::append<quint32>(paletteBytes, quint32(static_cast<const TagInt*>(entry.data())->value), true);
            } else if (!parser.writeTag(paletteBytes, entry.data(), false)) {
                return false;
            }
        }
        if (const auto* words = childOf<TagIntArray>(storage, "BlockStates", Tag::INT_ARRAY)) {
            const int bits = words->data.size() % 4 == 0 ? bitsForWordCount(words->data.size() / 4) : 0;
            if (bits == 0)
                return false;
            out += char(bits * 2 + (runtime ? 1 : 0));
            out += words->data;
            vxlbytes::append<quint32>(out, quint32(palette->children.size()), true);
            out += paletteBytes;
        } else {
            if (palette->children.size() != 1)
                return false;
            out += char(0);
            out += paletteBytes;
        }
    }
    return true;
}

// The storage key of an entity (internalComponents /
// EntityStorageKeyComponent / StorageKey, exactly 8 bytes), or empty.
QByteArray storageKeyOf(const TagCompound* entity)
{
    const auto* internal = childOf<TagCompound>(entity, "internalComponents", Tag::COMPOUND);
    const auto* component = childOf<TagCompound>(internal, "EntityStorageKeyComponent", Tag::COMPOUND);
    const auto* key = childOf<TagString>(component, "StorageKey", Tag::STRING);
    return key && key->value.size() == 8 ? key->value : QByteArray();
}

} // namespace

QByteArray ChunkBedrock::serialize()
{
    // Changed layers are written from their states where the walk below
    // meets them (their section's "Y" is their entry's and they are the
    // storage of their position); any other is written back into the tree
    // first, as tag() would.
    fillUnwrittenLayers();
    QByteArray out;
    qint64 expected = 4096; // the records besides the changed layers, at first
    for (int e = 0; e < kSubChunks; ++e) {
        SubChunk& entry = subChunks[e];
        if (!entry.section)
            continue;
        const auto* y = childOf<TagByte>(entry.section, "Y", Tag::BYTE);
        const TagList* list = y && quint8(y->value) == e ? compoundList(entry.section, "BlockStorages") : nullptr;
        for (size_t i = 0; i < entry.storages.size(); ++i) {
            BlockStorage* layer = entry.storages[i].get();
            const bool inPlace = list && int(i) < list->children.size() && list->children.at(int(i)).data() == layer->tag;
            if (layer->modified && !inPlace)
                layer->writeBack(versionInfo.blockStateVersion);
            else if (layer->modified)
                expected += 16 + wordCount(bitsForPalette(layer->states.size())) * 4 + qint64(layer->states.size()) * 80;
        }
    }
    out.reserve(int(qMin<qint64>(expected, 64 << 20)));
    const QByteArray prefix = keyPrefix(x, z, dimension);
    const auto* level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    if (!level)
        return QByteArray();

    const auto put = [&](quint8 kind, const QByteArray& value) {
        appendRecord(out, prefix + char(kind), value);
    };

    for (const QSharedPointer<Tag>& childHeld : level->children) {
        const Tag* child = childHeld.data();
        const QByteArray& name = child->name;
        switch (child->type) {
        case Tag::BYTE:
            for (const RawRecord& rec : kByteRecords) {
                if (name == rec.name)
                    put(rec.tag, QByteArray(1, char(static_cast<const TagByte*>(child)->value)));
            }
            break;
        case Tag::INT:
            if (name == "FinalizedState")
                put(kTagFinalizedState, uint32ToBytesLE(quint32(static_cast<const TagInt*>(child)->value)));
            break;
        case Tag::LONG:
            if (name == "MetadataHash")
                put(kTagMetadataHash, int64ToBytes(static_cast<const TagLong*>(child)->value));
            break;
        case Tag::BYTE_ARRAY: {
            const QByteArray& bytes = static_cast<const TagArray*>(child)->data;
            bool known = false;
            for (const RawRecord& rec : kRawRecords) {
                if (name == rec.name) {
                    put(rec.tag, bytes);
                    known = true;
                }
            }
            // Records kept raw: the key's remainder whatever its length (keys
            // that spell out dimension 0 have a longer one).
            if (!known) {
                const QByteArray remainder = rawNameBytes(name);
                if (!remainder.isEmpty())
                    appendRecord(out, prefix + remainder, bytes);
            }
            break;
        }
        case Tag::COMPOUND:
            if (name == "PendingTicks") {
                QByteArray value;
                value += char(Tag::COMPOUND);
                value += QByteArray(2, '\0'); // stored with an empty name
                if (parser.writeTag(value, child, true))
                    put(kTagPendingTicks, value);
            }
            break;
        case Tag::LIST: {
            const auto* list = static_cast<const TagList*>(child);
            if (name == "TileEntities") {
                if (list->listType != Tag::COMPOUND)
                    break;
                QByteArray value;
                for (const QSharedPointer<Tag>& e : list->children)
                    parser.writeTag(value, e.data(), false);
                put(kTagTileEntities, value);
            } else if (name == "RandomTicks") {
                QByteArray value;
                if (list->listType == Tag::COMPOUND) {
                    for (const QSharedPointer<Tag>& e : list->children)
                        parser.writeTag(value, e.data(), false);
                }
                put(kTagRandomTicks, value);
            } else if (name == "Entities") {
                if (list->listType != Tag::COMPOUND)
                    break;
                // Versions before actor records keep every entity in the
                // chunk's own entity record, which later ones still read; a
                // chunk read with a digest version keeps its actor records.
                const bool actorRecords =
                    versionInfo.hasActorsVersion || childOf<TagByte>(level, "ActorDigestVersion", Tag::BYTE);
                QByteArray digest;
                QByteArray legacy;
                bool anyLegacy = false;
                for (const QSharedPointer<Tag>& e : list->children) {
                    const auto* entity = static_cast<const TagCompound*>(e.data());
                    const QByteArray key = actorRecords ? storageKeyOf(entity) : QByteArray();
                    if (!key.isEmpty()) {
                        appendRecord(out, kActorPrefix + key, parser.serialize(entity));
                        digest += key;
                    } else {
                        parser.writeTag(legacy, entity, false);
                        anyLegacy = true;
                    }
                }
                if (!digest.isEmpty())
                    appendRecord(out, kDigestPrefix + prefix, digest);
                if (anyLegacy)
                    put(kTagEntities, legacy);
            } else if (name == "Sections") {
                if (list->listType != Tag::COMPOUND)
                    break;
                for (const QSharedPointer<Tag>& s : list->children) {
                    const auto* section = static_cast<const TagCompound*>(s.data());
                    const auto* y = childOf<TagByte>(section, "Y", Tag::BYTE);
                    const auto* v = childOf<TagByte>(section, "Version", Tag::BYTE);
                    if (!y || !v)
                        continue;
                    // The value is written in place; a section that cannot be
                    // written leaves no record.
                    const SubChunk& entry = subChunks[quint8(y->value)];
                    const int start = out.size();
                    const int lengthAt = beginRecord(out, prefix + char(kTagSubChunk) + char(y->value));
                    if (putSubChunkValue(out, parser, section, y->value, quint8(v->value),
                                         entry.section == section ? &entry : nullptr, versionInfo.blockStateVersion))
                        endRecord(out, lengthAt);
                    else
                        out.truncate(start);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return out;
}
