#include "chunk/bedrockinputhandler.h"

#include "chunk/blockstate.h"
#include "chunk/chestpairs.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/tagaccess.h"
#include "nbt/bytehelpers.h"
#include "nbt/tags.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace BedrockInputHandler {

namespace {

constexpr int kLegacyTerrainSize = 83200;   // 0x14500: ids, data, light, heights, biome colours
constexpr int kLegacyTerrainData = 32768;   // data nibbles start
constexpr int kLegacyTerrainBiomes = 82176; // 4 bytes per column: biome id, then its colour
constexpr int kData2DSize = 768;            // 256 16-bit heights, then 256 biome bytes
constexpr int kHeightMapBytes = 512;
constexpr int kMaxBiomeEntries = 32;

constexpr int kFirstNamedStatesVersion = 9000015;
constexpr int kLastValVersion = 14060005;

constexpr quint8 kNoChest = 0xFF;
// Chest table marks besides the side (bits 0 and 1): the walk notes the
// block's kind in the prepared chunk; the chest names no pair.
constexpr quint8 kNoteKind = 0x40;
constexpr quint8 kUnpaired = 0x20;
constexpr quint16 kChestId = 54;
constexpr quint16 kTrappedChestId = 146;

// Key of a block position in the chest table: column (x, z local), then y
// in the low 16 bits.
quint32 chestKey(int x, int z, int y)
{
    return (quint32(x * 16 + z) << 20) + (quint32(y) & 0xFFFF);
}

// A chest block entity ("Chest", the trapped chest's too): its position
// and the pair it names, if any.
struct ChestEntity
{
    TagCompound* entity;
    int x, y, z;
    const TagInt* pairX;
    const TagInt* pairZ;
    const TagByte* lead;
};

// The chunk's chest block entities that have a position.
QVector<ChestEntity> chestEntities(const TagCompound* level)
{
    QVector<ChestEntity> chests;
    TagList* list = compoundList(level, "TileEntities");
    if (!list)
        return chests;
    for (int i = 0; i < list->childCount; ++i) {
        auto* entity = static_cast<TagCompound*>(list->child(i));
        const auto* id = childOf<TagString>(entity, "id", Tag::STRING);
        if (!id || id->value != "Chest")
            continue;
        const auto* x = childOf<TagInt>(entity, "x", Tag::INT);
        const auto* y = childOf<TagInt>(entity, "y", Tag::INT);
        const auto* z = childOf<TagInt>(entity, "z", Tag::INT);
        if (!x || !y || !z)
            continue;
        chests.append({entity, x->value, y->value, z->value, childOf<TagInt>(entity, "pairx", Tag::INT),
                       childOf<TagInt>(entity, "pairz", Tag::INT), childOf<TagByte>(entity, "pairlead", Tag::BYTE)});
    }
    return chests;
}

// Chest side by position: bit 0 set when the partner lies at greater x (at
// equal x: greater z), bit 1 set for the pair's lead chest. Only chests
// whose partner stands in another column count. With `record` (the chunk
// being prepared), every chest goes into its list too, marked so that the
// walk notes its block's kind there (`recordAt`: its index in that list).
QHash<quint32, quint8> pairChests(const QVector<ChestEntity>& chests, ChunkInternal* record,
                                  QHash<quint32, int>* recordAt)
{
    QHash<quint32, quint8> pairs;
    for (const ChestEntity& c : chests) {
        const quint32 key = chestKey(c.x & 15, c.z & 15, c.y);
        const bool named = c.pairX && c.pairZ;
        if (record) {
            recordAt->insert(key, record->chests.size());
            record->chests.append({c.x, c.y, c.z, named ? c.pairX->value : c.x, named ? c.pairZ->value : c.z, -1});
        }
        const quint8 note = record ? kNoteKind : 0;
        if (!c.lead || !named || (c.pairX->value == c.x && c.pairZ->value == c.z)) {
            if (record)
                pairs.insert(key, kUnpaired | kNoteKind);
            continue;
        }
        const int px = c.pairX->value, pz = c.pairZ->value;
        quint8 side = 0;
        if (px > c.x || (px == c.x && pz > c.z))
            side = 1;
        if (c.lead->value != 0)
            side += 2;
        pairs.insert(key, side | note);
    }
    return pairs;
}

// Gives the other half of a double chest the pair that its lead names. The
// games before 1.13 save the pair on the lead alone ("pairx", "pairz",
// "pairlead"; nothing on its partner), and a chest that names no pair is a
// single chest: without this the partner would stand alone. The lead may
// stand in this chunk or beside it: preparing, a chunk records the pairs
// its chests name across its edge (ChunkInternal::chestPairsAcross); the
// output pass reads those of the four prepared chunks beside this one. The
// partner takes "pairx", "pairz" and "pairlead" as later games save them
// on both halves, in the chunk's tree, before anything reads the block
// entities. The chunk's chests, partners completed.
QVector<ChestEntity> completeChestPairs(ChunkConverter* self, ChunkBedrock* chunk)
{
    QVector<ChestEntity> chests = chestEntities(chunk->Level);
    if (chests.isEmpty())
        return chests;

    const auto inChunk = [chunk](int x, int z) { return (x >> 4) == chunk->x && (z >> 4) == chunk->z; };
    const auto named = [](const ChestEntity& c) { return c.pairX && c.pairZ; };
    const auto leads = [](const ChestEntity& c) { return c.lead && c.lead->value != 0; };
    if (self->output && self->output->format == INTERNAL) {
        auto* prepared = static_cast<ChunkInternal*>(self->output);
        for (const ChestEntity& c : chests) {
            if (named(c) && !inChunk(c.pairX->value, c.pairZ->value))
                prepared->chestPairsAcross.append({c.x, c.y, c.z, c.pairX->value, c.pairZ->value, leads(c)});
        }
    }

    // The half at (x, y, z) that names no pair takes the one its partner
    // at (fromX, fromZ) names.
    const auto give = [&chests, &named](int x, int y, int z, int fromX, int fromZ, bool fromLead) {
        for (ChestEntity& c : chests) {
            if (c.x != x || c.y != y || c.z != z || named(c))
                continue;
            c.pairX = addChild(c.entity, new TagInt("pairx", fromX));
            c.pairZ = addChild(c.entity, new TagInt("pairz", fromZ));
            c.lead = addChild(c.entity, new TagByte("pairlead", fromLead ? 0 : 1));
            return;
        }
    };
    const int count = chests.size();
    for (int i = 0; i < count; ++i) {
        const ChestEntity c = chests.at(i);
        if (named(c) && inChunk(c.pairX->value, c.pairZ->value))
            give(c.pairX->value, c.y, c.pairZ->value, c.x, c.z, leads(c));
    }
    if (!self->prepared || self->prepared->format != INTERNAL)
        return chests;
    const auto* prepared = static_cast<const ChunkInternal*>(self->prepared);
    // The chunks beside this one, index (dx + 1) * 3 + (dz + 1).
    for (int side : {1, 3, 5, 7}) {
        const ChunkInternal* beside = prepared->neighbours[side];
        if (!beside || beside == prepared)
            continue;
        for (const ChunkInternal::ChestPairAcross& p : beside->chestPairsAcross) {
            if (inChunk(p.partnerX, p.partnerZ))
                give(p.partnerX, p.y, p.partnerZ, p.x, p.z, p.lead);
        }
    }
    // Outputs whose game pairs chests by their neighbours: the kinds that
    // keep the pairs, from the chests around.
    if (!chests.isEmpty() && ChestPairs::joinedByNeighbours(self->output)) {
        ChestPairs::ChestKinds kinds(prepared);
        for (const ChestEntity& c : chests)
            kinds.mark(c.entity, c.x, c.y, c.z);
    }
    return chests;
}

// Numeric blocks (old sub-chunks, TerrainLegacy) are built once per id and
// data and handed out again for every position that holds them.
class NumericStates
{
public:
    const BlockState* get(quint8 id, quint8 data)
    {
        const int key = id * 16 + data;
        std::unique_ptr<BlockState>& slot = states[key];
        if (!slot) {
            slot.reset(new BlockState(id, data));
            slot->cacheKey = key;
            slot->version = 0;
        }
        return slot.get();
    }

private:
    std::unique_ptr<BlockState> states[256 * 16];
};

struct Walk
{
    ChunkConverter* self;
    ChunkBedrock* chunk;
    QHash<quint32, quint8> chests;
    NumericStates numeric;
    // Preparing: the chunk whose chest list takes each chest's kind, and
    // the chests' indices there.
    ChunkInternal* record = nullptr;
    QHash<quint32, int> recordAt;

    // The side of the chest block entity at the chest block x, z, y
    // (kNoChest: none to mark), the block's kind (1 a trapped chest, 0 a
    // chest) noted where the table asks for it.
    quint8 chestSide(int x, int z, int y, qint8 trapped)
    {
        const quint8 side = chests.value(chestKey(x, z, y), kNoChest);
        if (side == kNoChest || !(side & kNoteKind))
            return side;
        record->chests[recordAt.value(chestKey(x, z, y))].trapped = trapped;
        return (side & kUnpaired) ? kNoChest : quint8(side & 3);
    }

    // One numeric block of the old layouts; id 0 is air.
    void numericBlock(quint8 id, quint8 data, int x, int z, int y)
    {
        if (id == 0) {
            self->clearBlock(0, quint8(x), quint8(z), qint16(y), 0);
            return;
        }
        if (!chests.isEmpty() && (id == kChestId || id == kTrappedChestId)) {
            const quint8 side = chestSide(x, z, y, id == kTrappedChestId ? 1 : 0);
            if (side != kNoChest) {
                // The data stays the chest's facing; the pair itself is
                // rebuilt from the block entity.
                BlockState state(id, data);
                state.version = 0;
                state.cacheKey = (id * 16 + data) + ((side + 4) << 21);
                self->setBlock(&state, quint8(x), quint8(z), qint16(y), 0);
                return;
            }
        }
        self->setBlock(numeric.get(id, data), quint8(x), quint8(z), qint16(y), 0);
    }

    void legacySubChunk(const SubChunk& entry, int section)
    {
        if (!entry.Blocks || !entry.Data || entry.Blocks->data.size() != 4096 || entry.Data->data.size() != 2048)
            return;
        const char* ids = entry.Blocks->data.constData();
        const char* nibbles = entry.Data->data.constData();
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                for (int y = 0; y < 16; ++y) {
                    const quint8 id = quint8(ids[x * 256 + z * 16 + y]);
                    const quint8 two = quint8(nibbles[x * 128 + z * 8 + y / 2]);
                    const quint8 data = (y & 1) ? quint8(two >> 4) : quint8(two & 15);
                    numericBlock(id, data, x, z, section * 16 + y);
                }
            }
        }
    }

    void terrainLegacy(const QByteArray& terrain)
    {
        const char* t = terrain.constData();
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                for (int y = 0; y < 128; ++y) {
                    const quint8 id = quint8(t[x * 2048 + z * 128 + y]);
                    const quint8 two = quint8(t[kLegacyTerrainData + (x * 16 + z) * 64 + y / 2]);
                    const quint8 data = (y & 1) ? quint8(two >> 4) : quint8(two & 15);
                    numericBlock(id, data, x, z, y);
                }
            }
        }
    }

    // The state of `layer` at block index i, or null (no state there).
    static const BlockState* stateAt(const BlockStorage& layer, int i)
    {
        if (layer.states.size() == 1)
            return layer.states.first();
        const quint16 p = layer.indices[i];
        return p < layer.states.size() ? layer.states.at(p) : nullptr;
    }

    static bool isWater(const BlockState* s)
    {
        return s && !s->isAir && s->nameSpace.isEmpty() && (s->name == "water" || s->name == "flowing_water");
    }

    static bool isChest(const BlockState* s)
    {
        const QByteArray name = s->fullName();
        return name == "minecraft:chest" || name == "minecraft:trapped_chest";
    }

    // A paired chest's copy: states text tells its side, and its cache key
    // is its own. A data value is the chest's facing and stays as it is.
    static void markChest(BlockState* clone, quint8 side)
    {
        if (clone->blockFormat == BlockState::NAME_STATES) {
            static const char* const kHost[4] = {"1_vxl_host_chest=2", "1_vxl_host_chest=1", "1_vxl_host_chest=3",
                                                 "1_vxl_host_chest=4"};
            if (!clone->data.isEmpty())
                clone->data += ',';
            clone->data += kHost[side & 3];
        }
        clone->cacheKey += (side + 4) << 21;
    }

    void paletteSubChunk(const SubChunk& entry, int section)
    {
        const int layerCount = int(entry.storages.size());
        const bool hasWater = layerCount > 1;
        const BlockStorage* waterLayer = hasWater ? entry.storages[1].get() : nullptr;
        for (int L = 0; L < layerCount && L < 256; ++L) {
            BlockStorage& layer = *entry.storages[size_t(L)];
            if (!layer.paletteTag || layer.states.isEmpty())
                continue;
            const int paletteSize = layer.states.size();
            if (paletteSize == 1) {
                BlockState* only = layer.states.first();
                if (only->isAir)
                    continue;
                if (!hasWater)
                    only->waterlogged = 2;
                const bool pairable = !chests.isEmpty() && isChest(only);
                if (!hasWater && !pairable) {
                    for (int x = 0; x < 16; ++x)
                        for (int z = 0; z < 16; ++z)
                            for (int y = 0; y < 16; ++y)
                                self->setBlock(only, quint8(x), quint8(z), qint16(section * 16 + y), quint8(L));
                    continue;
                }
            } else if (!layer.blockStatesTag) {
                continue;
            }

            // Copies of the palette marked not waterlogged, and (made when
            // first needed) marked standing in water.
            std::vector<std::unique_ptr<BlockState>> dry(static_cast<size_t>(paletteSize));
            std::vector<std::unique_ptr<BlockState>> wet(static_cast<size_t>(paletteSize));
            const bool checkWater = L == 0 && waterLayer && waterLayer->paletteTag && !waterLayer->states.isEmpty();
            const bool checkChests = L == 0 && !chests.isEmpty();
            // Per palette entry: 1 a trapped chest, 0 a chest, -1 another
            // block; only chests look for their block entity.
            std::vector<qint8> chestKind;
            if (checkChests) {
                chestKind.resize(size_t(paletteSize), -1);
                for (int p = 0; p < paletteSize; ++p) {
                    const BlockState* state = layer.states.at(p);
                    if (!state->isAir && isChest(state))
                        chestKind[size_t(p)] = state->name == "trapped_chest" ? 1 : 0;
                }
            }

            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    for (int y = 0; y < 16; ++y) {
                        const int i = x * 256 + z * 16 + y;
                        const int index = paletteSize == 1 ? 0 : layer.indices[i];
                        if (index >= paletteSize)
                            continue;
                        const BlockState* state = layer.states.at(index);
                        const qint16 by = qint16(section * 16 + y);
                        if (paletteSize > 1 && state->isAir) {
                            self->clearBlock(quint32(index), quint8(x), quint8(z), by, quint8(L));
                            continue;
                        }
                        const bool inWater = checkWater && isWater(stateAt(*waterLayer, i));
                        std::unique_ptr<BlockState>& held = inWater ? wet[size_t(index)] : dry[size_t(index)];
                        if (!held) {
                            held.reset(state->clone());
                            held->waterlogged = 2;
                            if (inWater) {
                                held->cacheKey += 0x10000;
                                held->waterlogged = 1;
                            }
                        }
                        const qint8 kind = checkChests ? chestKind[size_t(index)] : qint8(-1);
                        const quint8 side = kind >= 0 ? chestSide(x, z, by, kind) : kNoChest;
                        if (side != kNoChest) {
                            BlockState chest(*held);
                            markChest(&chest, side);
                            self->setBlock(&chest, quint8(x), quint8(z), by, quint8(L));
                        } else {
                            self->setBlock(held.get(), quint8(x), quint8(z), by, quint8(L));
                        }
                    }
                }
            }
        }
    }

    void biomes()
    {
        if (self->outputSlots->setBiomeSection == &ChunkConverter::noBiomeSection)
            return; // the output keeps none
        const TagByte* versionTag = chunk->Version ? chunk->Version : chunk->VersionLegacy;
        const int version = ChunkBedrock::bedrockVersionFromChunkVersion(versionTag ? versionTag->value : 0);

        if (chunk->Data3D) {
            const int first = chunk->dimension == 0 ? -4 : 0;
            const int required = chunk->dimension == 0 ? 24 : 8;
            const QVector<BiomeEntry> entries = readData3D(chunk->Data3D->data, kMaxBiomeEntries);
            if (entries.size() < required || entries.size() >= kMaxBiomeEntries)
                return;
            // The End is 256 blocks high: its biomes above y 128 come along
            // where the record holds them.
            const int sections = chunk->dimension == 2 ? qMin(16, int(entries.size())) : required;
            // Outputs that keep biomes per cell or column take a section at
            // once (slot 10); the others get every block.
            const auto sectionSlot = self->outputSlots->setBiomeSection;
            QVector<QByteArray> ids;
            quint16 indices[BlockStorage::kBlocks];
            for (int i = 0; i < sections; ++i) {
                const BiomeEntry& e = entries.at(i);
                const int section = first + i;
                if (e.header == 0xFF)
                    continue;
                if (e.header == 1) {
                    self->setBiomes(QByteArray::number(e.palette.value(0)), version, 0, 0, qint16(section * 16), 16,
                                    16, 16);
                    continue;
                }
                if (!e.readable || e.palette.isEmpty())
                    continue;
                // Read entries hold every word of their width.
                if (!ChunkBedrock::unpackBlockIndices(e.words, indices))
                    continue;
                ids.clear();
                for (quint32 id : e.palette)
                    ids.append(QByteArray::number(id));
                if (sectionSlot) {
                    sectionSlot(self, ids, indices, version, section);
                    continue;
                }
                for (int y = 0; y < 16; ++y) {
                    for (int z = 0; z < 16; ++z) {
                        for (int x = 0; x < 16; ++x) {
                            const int index = indices[(x << 8) | (z << 4) | y];
                            if (index >= ids.size())
                                continue;
                            self->setBiomes(ids.at(index), version, quint8(x), quint8(z), qint16(section * 16 + y),
                                            1, 1, 1);
                        }
                    }
                }
            }
            return;
        }

        const auto columns = [&](const QByteArray& bytes, int at, int step, bool xMajor) {
            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    const int column = xMajor ? x * 16 + z : z * 16 + x;
                    const QByteArray id = QByteArray::number(quint8(bytes.at(at + column * step)));
                    self->setBiomes(id, version, quint8(x), quint8(z), 0, 1, 1, 256);
                }
            }
        };
        if (chunk->Data2D && chunk->Data2D->data.size() == kData2DSize) {
            columns(chunk->Data2D->data, kHeightMapBytes, 1, false);
        } else if (chunk->TerrainLegacy && chunk->TerrainLegacy->data.size() == kLegacyTerrainSize) {
            columns(chunk->TerrainLegacy->data, kLegacyTerrainBiomes, 4, true);
        } else if (chunk->dimension == 2) {
            const QByteArray theEnd = QByteArrayLiteral("9");
            for (int x = 0; x < 16; ++x)
                for (int z = 0; z < 16; ++z)
                    self->setBiomes(theEnd, version, quint8(x), quint8(z), 0, 1, 1, 256);
        }
    }

    void pendingTicks()
    {
        if (!self->conversionContext.tileTicks || !chunk->tickList)
            return;
        const qint64 now = chunk->currentTick ? chunk->currentTick->value : 0;
        const TagList* list = chunk->tickList;
        for (int i = 0; i < list->childCount; ++i) {
            const Tag* t = list->child(i);
            if (!t || t->type != Tag::COMPOUND)
                continue;
            const auto* tick = static_cast<const TagCompound*>(t);
            const auto* x = childOf<TagInt>(tick, "x", Tag::INT);
            const auto* z = childOf<TagInt>(tick, "z", Tag::INT);
            const auto* y = childOf<TagInt>(tick, "y", Tag::INT);
            const auto* time = childOf<TagLong>(tick, "time", Tag::LONG);
            const auto* block = childOf<TagCompound>(tick, "blockState", Tag::COMPOUND);
            if (!x || !z || !y || !time || !block)
                continue;
            BlockState liquid = BlockState::airNameData;
            if (const auto* name = childOf<TagString>(block, "name", Tag::STRING))
                liquid.setId(name->value);
            if (const auto* states = childOf<TagCompound>(block, "states", Tag::COMPOUND)) {
                if (const auto* mapped = childOf<TagInt>(states, "mapped_type", Tag::INT)) {
                    liquid.setDataText(QByteArray::number(mapped->value));
                } else {
                    QByteArray text;
                    const int n = states->children.size();
                    for (int c = 0; c < n; ++c) {
                        const Tag* s = states->children.at(c).data();
                        if (s->type == Tag::STRING)
                            text += "8_" + s->name + '=' + static_cast<const TagString*>(s)->value;
                        else if (s->type == Tag::INT)
                            text += "3_" + s->name + '=' + QByteArray::number(static_cast<const TagInt*>(s)->value);
                        else if (s->type == Tag::BYTE)
                            text += "1_" + s->name + '=' +
                                    QByteArray::number(int(static_cast<const TagByte*>(s)->value));
                        if (c + 1 < n)
                            text += ',';
                    }
                    liquid.setDataText(text);
                }
                liquid.version = qMax(chunk->gameVersion, kFirstNamedStatesVersion);
            } else if (const auto* val = childOf<TagShort>(block, "val", Tag::SHORT)) {
                liquid.setData(quint8(val->value & 0xFF));
                liquid.version = qMin(chunk->gameVersion, kLastValVersion);
            }
            const ConversionContext& c = self->conversionContext;
            self->addScheduledTick(&liquid, x->value - 16 * c.xOffset, z->value - 16 * c.zOffset,
                                   c.raise ? y->value + 64 : y->value, time->value - now);
        }
    }

    void entities()
    {
        // Owned here until the handler takes it over.
        std::unique_ptr<TagCompound> handed(new TagCompound(QByteArray()));
        for (const char* name : {"Entities", "TileEntities"}) {
            const auto* list = childOf<TagList>(chunk->Level, name, Tag::LIST);
            if (!list || list->listType != Tag::COMPOUND)
                continue;
            if (Tag* copy = list->clone())
                handed->appendNew(QSharedPointer<Tag>(copy));
        }
        if (handed->childCount > 0)
            self->convertEntities(handed.release());
    }
};

} // namespace

int readPackedIndex(const QByteArray& words, int x, int z, int y)
{
    const int bits = words.size() / 512;
    if (!ChunkBedrock::validBits(bits))
        return -1;
    const int perWord = 32 / bits;
    const int index = (x & 15) * 256 + (z & 15) * 16 + (y & 15);
    const int at = (index / perWord) * 4;
    if (at + 4 > words.size())
        return -1;
    const quint32 word = readUInt32LE(words, at);
    return int((word >> ((index % perWord) * bits)) & ((quint32(1) << bits) - 1));
}

QVector<BiomeEntry> readData3D(const QByteArray& data, int maxEntries, int* end)
{
    QVector<BiomeEntry> entries;
    const qint64 size = data.size();
    qint64 pos = kHeightMapBytes;
    qint64 done = qMin<qint64>(pos, size); // after the last whole entry
    while (pos < size && entries.size() < maxEntries) {
        BiomeEntry e;
        e.header = quint8(data.at(int(pos)));
        ++pos;
        if (e.header == 0xFF) {
            entries.append(e);
            done = pos;
            continue;
        }
        if (e.header == 1) {
            if (size - pos < 4)
                break;
            e.palette.append(readUInt32LE(data, int(pos)));
            pos += 4;
            entries.append(e);
            done = pos;
            continue;
        }
        e.bits = e.header >> 1;
        // Without a width the entry's length is unknown: nothing after it
        // can be placed.
        if (e.bits == 0 || e.bits > 32)
            break;
        const int wordBytes = ChunkBedrock::wordCount(e.bits) * 4;
        if (size - pos < qint64(wordBytes) + 4)
            break;
        e.words = data.mid(int(pos), wordBytes);
        pos += wordBytes;
        const quint32 count = readUInt32LE(data, int(pos));
        pos += 4;
        if (quint64(size - pos) / 4 < count)
            break;
        e.palette.reserve(int(count));
        for (quint32 j = 0; j < count; ++j) {
            e.palette.append(readUInt32LE(data, int(pos)));
            pos += 4;
        }
        e.readable = ChunkBedrock::validBits(e.bits);
        entries.append(e);
        done = pos;
    }
    if (end)
        *end = int(done);
    return entries;
}

Chunk* convertInput(ChunkConverter* self)
{
    auto* chunk = dynamic_cast<ChunkBedrock*>(self->input);
    if (!chunk)
        return self->output;
    chunk->parse();
    if (!chunk->Level)
        return self->output;

    ChunkInternal* record =
        self->output && self->output->format == INTERNAL ? static_cast<ChunkInternal*>(self->output) : nullptr;
    QHash<quint32, int> recordAt;
    QHash<quint32, quint8> chests = pairChests(completeChestPairs(self, chunk), record, &recordAt);
    Walk walk{self, chunk, std::move(chests), {}, record, std::move(recordAt)};

    bool anyRecord = false;
    for (int i = 0; i < ChunkBedrock::kSubChunks; ++i) {
        const SubChunk& entry = chunk->subChunks[i];
        if (!entry.section || !entry.Y || !entry.Version)
            continue;
        anyRecord = true;
        const int section = qint8(quint8(i));
        const quint8 v = quint8(entry.Version->value);
        if (v == 1 || v == 8 || v == 9)
            walk.paletteSubChunk(entry, section);
        else if (v == 0 || (v >= 2 && v <= 7))
            walk.legacySubChunk(entry, section);
    }
    if (!anyRecord && chunk->TerrainLegacy && chunk->TerrainLegacy->data.size() == kLegacyTerrainSize)
        walk.terrainLegacy(chunk->TerrainLegacy->data);

    walk.biomes();
    walk.pendingTicks();
    self->mergeTileEntities();
    walk.entities();
    self->finish();
    return self->output;
}

} // namespace BedrockInputHandler
