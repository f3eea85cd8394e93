#include "chunk/java2844handlers.h"

#include "chunk/blocktags.h"
#include "chunk/chestpairs.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkconvertermerge.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/javalegacyhandlers.h"
#include "chunk/leafdistance.h"
#include "chunk/relight.h"
#include "chunk/sectionfunctions.h"
#include "chunk/tagaccess.h"
#include "nbt/tags.h"

#include <QVarLengthArray>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {


// Whether a packed block array of `count` longs is one that the padded
// layout can hold for this palette (the length names the entry width).
bool packedCountFits(int count, int paletteSize)
{
    if (count <= 0)
        return false;
    int bits = count / 64;
    if (count == 820)
        bits = paletteSize <= 2048 ? 11 : 12;
    return bits >= 1 && bits <= 12 && ChunkJavaV1451::longCount(bits, true) == count;
}

// Biome cells of a 4 x 4 x 4 section: index y * 16 + z * 4 + x.
inline int biomeCell(int x, int z, int y)
{
    return ((y & 15) >> 2) * 16 + (z >> 2) * 4 + (x >> 2);
}

// Bits per biome cell for a palette of `size` entries: 1 for 1-2, then the
// bits needed (6 for up to 64).
int biomeBits(int size)
{
    int bits = 1;
    while (bits < 6 && (1 << bits) < size)
        ++bits;
    return bits;
}

ChunkJavaV2844* output2844(ChunkConverter* self)
{
    if (!self->output || self->output->format != JAVA_2844)
        return nullptr;
    auto* out = static_cast<ChunkJavaV2844*>(self->output);
    out->parse();
    if (!out->sectionList) {
        out->sectionList = new TagList("sections");
        out->root->appendNew(QSharedPointer<Tag>(out->sectionList));
    }
    return out;
}

// The section that receives a block. A new section starts with air at
// palette position 0: positions that no input block reaches (input walks
// skip air below a section's first block) read as air, not as the first
// block written.
ChunkJavaV2844::Section& usedSection(ChunkJavaV2844* out, int sectionY)
{
    // A section is marked used only here and by the biome writers, right
    // after ensureSection made its parts, and loses the mark only when it is
    // reset as a whole: such a section is ready as it is (ensureSection for
    // every block was a twentieth of a Bedrock to Java conversion).
    ChunkJavaV2844::Section& ready = out->sections[quint8(sectionY)];
    if (ready.used && ready.changed && !ready.palette.isEmpty())
        return ready;
    ChunkJavaV2844::Section& s = out->ensureSection(sectionY);
    s.used = true;
    s.changed = true;
    if (s.palette.isEmpty()) {
        s.palette.append(BlockState::airNameStates);
        s.airIndex = 0;
    }
    return s;
}

// The biome name the table gives for `biomeId`; false where it gives none
// or a number (a legacy id, which this format cannot hold).
bool biomeName(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, QByteArray* name)
{
    ConversionTableInterface::Output found;
    if (!self->biomeTable->findOutputById(biomeId, QByteArray(), inputVersion, 255, &found))
        return false;
    bool numeric = false;
    found.outId.toInt(&numeric);
    if (numeric || found.outId.isEmpty())
        return false;
    *name = found.outId;
    return true;
}

// The position of `name` in a section's biome palette, appended where
// missing.
int biomePosition(ChunkJavaV2844::Section& s, const QByteArray& name)
{
    TagList* names = s.biomePalette;
    for (int i = 0; i < names->childCount; ++i) {
        const Tag* entry = names->child(i);
        if (entry->type == Tag::STRING && static_cast<const TagString*>(entry)->value == name)
            return i;
    }
    if (names->listType != Tag::UNDEFINED && names->listType != Tag::STRING)
        names->clear(); // only names can stand here
    names->appendNew(QSharedPointer<Tag>(new TagString(QByteArray(), name)));
    return names->childCount - 1;
}

// Sets the cells of the box (on the 4-block grid) to `name`, adding it to
// each section's biome palette where missing.
void writeBiomeName(ChunkJavaV2844* out, const QByteArray& name, quint8 x, quint8 z, qint16 y, quint8 widthX,
                    quint8 widthZ, qint16 height)
{
    const int endY = qMin(int(y) + int(height), ChunkInternal::kMaxY + 1);
    const int endX = qMin(int(x) + int(widthX), 16);
    const int endZ = qMin(int(z) + int(widthZ), 16);
    for (int cy = qMax(int(y), ChunkInternal::kMinY); cy < endY; cy += 4) {
        ChunkJavaV2844::Section& s = out->ensureSection(floorDiv16(cy));
        s.used = true;
        const int position = biomePosition(s, name);
        for (int cx = x; cx < endX; cx += 4) {
            for (int cz = z; cz < endZ; cz += 4)
                s.biomeCells[biomeCell(cx, cz, cy)] = quint16(position);
        }
    }
}

// The records of the chunk's sections with a Y, in the order of `sections`
// (Y as an unsigned byte), found through the section list rather than a walk
// over all 256 records; returns how many went to `out` (room for 256).
int presentSections(const ChunkJavaV2844* in, const ChunkJavaV2844::Section** out)
{
    quint64 mask[4] = {};
    if (in->sectionList) {
        for (const QSharedPointer<Tag>& child : in->sectionList->children) {
            if (child->type != Tag::COMPOUND)
                continue;
            if (const auto* y = childOf<TagByte>(static_cast<const TagCompound*>(child.data()), "Y", Tag::BYTE)) {
                const quint8 at = quint8(y->value);
                mask[at >> 6] |= quint64(1) << (at & 63);
            }
        }
    }
    int count = 0;
    for (int word = 0; word < 4; ++word) {
        for (quint64 bits = mask[word]; bits; bits &= bits - 1) {
            const ChunkJavaV2844::Section& s = in->sections[word * 64 + qCountTrailingZeroBits(bits)];
            if (s.Y)
                out[count++] = &s;
        }
    }
    return count;
}

TagList* rootList(ChunkJavaV2844* out, TagList*& field, const char* name)
{
    if (!field)
        field = addChild(out->root, new TagList(name));
    return field;
}

} // namespace

namespace Java2844Handlers {

quint16 placeBlock(ChunkConverter* self, const BlockState* block, QVector<BlockState>& palette, quint16* indices,
                   quint16& airIndex, ConversionCache& cache, int x, int z, int y)
{
    const qint32 outputFormat = self->output ? self->output->versionInfo.blockFormat : BlockState::NAME_STATES;
    auto found = cache.find(block->cacheKey);
    if (found == cache.end()) {
        ConvertedState entry;
        const BlockState* converted = self->blockTable ? self->blockTable->convert(*block, 255) : nullptr;
        if (!converted || converted->blockFormat != outputFormat)
            converted = &BlockState::airNameStates;
        // The input's own waterlogged mark wins over what the table gave.
        const bool hasProperty = BlockTags::isAlwaysWaterlogged(converted->tags);
        const quint8 flags = BlockTags::flags(converted->tags);
        const bool wettable = flags & BlockTags::FLAG_WATERLOGGABLE;
        // Only a block that has the state holds water (a turtle egg in
        // Bedrock's water does not).
        if (!converted->isAir && block->waterlogged == 1 && !hasProperty && !(flags & BlockTags::FLAG_DRY)) {
            entry.owned.reset(converted->clone());
            entry.owned->setState("waterlogged", "true");
            converted = entry.owned.data();
        } else if (!converted->isAir && block->waterlogged == 2 && hasProperty) {
            entry.owned.reset(converted->clone());
            entry.owned->setState("waterlogged", "false");
            converted = entry.owned.data();
        }
        // Every block that has the state writes it, as the game does: the
        // table's entry may leave "waterlogged" out.
        if (!converted->isAir && wettable && converted->blockFormat == BlockState::NAME_STATES
            && !converted->data.contains("waterlogged=")) {
            if (!entry.owned)
                entry.owned.reset(converted->clone());
            entry.owned->setState("waterlogged", "false");
            converted = entry.owned.data();
        }
        entry.state = converted;
        found = cache.insert(block->cacheKey, entry);
    }

    ConvertedState& entry = found.value();
    const bool needsNeighbours = BlockTags::hasNeighbourRules(entry.state->tags);
    if (!needsNeighbours && entry.index != 0xFFFF && entry.index < palette.size())
        return entry.index;

    BlockState copy(*entry.state);
    bool adjusted = false;
    if (needsNeighbours && self->prepared && self->prepared->format == INTERNAL && self->blockTable) {
        InternalBlock neighbourhood[27];
        Relight::gatherNeighbourhood(static_cast<const ChunkInternal*>(self->prepared), neighbourhood, x, z, y,
                                     self->blockTable->neighbourPositions(copy.tags));
        adjusted = self->blockTable->applyNeighbourRules(&copy, neighbourhood);
        // A leaf whose input kept no distance: the game's count from the logs.
        if ((BlockTags::flags(copy.tags) & BlockTags::FLAG_LEAVES) && copy.data.contains("distance=")) {
            const auto* internal = static_cast<const ChunkInternal*>(self->prepared);
            if (!self->leafDistances)
                self->leafDistances = std::make_shared<LeafDistances>(internal);
            const QByteArray distance = QByteArray::number(self->leafDistances->distance(x, z, y));
            const QByteArray before = copy.data;
            copy.setState("distance", distance);
            adjusted = adjusted || copy.data != before;
        }
    }
    const int sizeBefore = palette.size();
    const quint16 index = ChunkJavaV1451::paletteIndexFor(palette, indices, airIndex, copy);
    if (palette.size() < sizeBefore) {
        // The palette was compacted: every remembered position may have moved.
        for (ConvertedState& other : cache)
            other.index = 0xFFFF;
    }
    if (!adjusted)
        entry.index = index;
    return index;
}

void raiseHeights(qint16 (*heightMaps)[256], const BlockState& state, int x, int z, int y)
{
    if (state.isAir)
        return;
    const quint64 t = state.tags;
    const qint16 h = qint16(y + 1);
    const int column = x * 16 + z;
    auto raise = [&](int map) {
        if (heightMaps[map][column] < h)
            heightMaps[map][column] = h;
    };
    if (BlockTags::bitAt(t, 56) || BlockTags::bitAt(t, 57)) {
        raise(ChunkJavaV2844::MOTION_BLOCKING_MAP);
        if (!BlockTags::bitAt(t, 59))
            raise(ChunkJavaV2844::MOTION_BLOCKING_NO_LEAVES_MAP);
        if (!BlockTags::bitAt(t, 57))
            raise(ChunkJavaV2844::OCEAN_FLOOR_MAP);
    }
    raise(ChunkJavaV2844::WORLD_SURFACE_MAP);
}

void walkSection(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices, int sectionY)
{
    const int size = palette.size();
    if (size == 0 || (!indices && size > 1) || (size == 1 && palette.first().isAir))
        return;
    // An output that writes whole sections does it in one call; the same
    // blocks go through setBlock and clearBlock one by one otherwise.
    if (self->outputSlots->setSection && self->outputSlots->setSection(self, palette, indices, sectionY))
        return;
    const int baseY = sectionY * 16;
    if (size == 1) {
        const BlockState& only = palette.first();
        for (int y = 0; y < 16; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x)
                    self->setBlock(&only, quint8(x), quint8(z), qint16(baseY + y), 0);
            }
        }
        return;
    }
    for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                const quint16 p = indices[(x << 8) | (z << 4) | y];
                if (p >= size)
                    continue;
                const BlockState& state = palette.at(p);
                if (state.isAir)
                    self->clearBlock(0, quint8(x), quint8(z), qint16(baseY + y), 0);
                else
                    self->setBlock(&state, quint8(x), quint8(z), qint16(baseY + y), 0);
            }
        }
    }
}

bool isFluidName(const QByteArray& fullName)
{
    return fullName == "minecraft:water" || fullName == "minecraft:flowing_water" || fullName == "minecraft:lava"
        || fullName == "minecraft:flowing_lava";
}

Chunk* convertInput(ChunkConverter* self)
{
    if (!self->input || self->input->format != JAVA_2844)
        return self->output;
    auto* in = static_cast<ChunkJavaV2844*>(self->input);
    in->parse();
    const int version = in->dataVersion;

    const ChunkJavaV2844::Section* present[256];
    const int presentCount = presentSections(in, present);
    ChunkInternal* record =
        self->output && self->output->format == INTERNAL ? static_cast<ChunkInternal*>(self->output) : nullptr;

    // Blocks.
    for (int i = 0; i < presentCount; ++i) {
        const ChunkJavaV2844::Section& s = *present[i];
        if (!s.Y || s.palette.isEmpty() || (!s.indices && s.palette.size() > 1))
            continue;
        if (s.palette.size() > 1 && (!s.blockData || !packedCountFits(s.blockData->data.size() / 8, s.palette.size())))
            continue; // indices that were never decoded
        walkSection(self, s.palette, s.indices.get(), s.Y->value);
        if (record)
            ChestPairs::recordNamedSection(record, s.palette, s.indices.get(), in->x, in->z, s.Y->value);
    }

    // Biomes: a palette of names and, with more than one, 64 packed cells.
    for (int i = 0; i < presentCount; ++i) {
        const ChunkJavaV2844::Section& s = *present[i];
        if (!s.Y || !s.biomePalette || s.biomePalette->childCount == 0
            || s.biomePalette->listType != Tag::STRING)
            continue;
        const int sectionY = s.Y->value;
        const TagList* names = s.biomePalette;
        const int size = names->childCount;
        if (size == 1) {
            self->setBiomes(static_cast<const TagString*>(names->child(0))->value, version, 0, 0,
                            qint16(sectionY * 16), 16, 16, 16);
            continue;
        }
        if (!s.biomeData)
            continue;
        const int longs = s.biomeData->data.size() / 8;
        if (longs < 1 || longs > 6)
            continue;
        const int bits = biomeBits(size);
        const int perLong = 64 / bits;
        const quint64 mask = (quint64(1) << bits) - 1;
        for (int cell = 0; cell < 64; ++cell) {
            const int word = cell / perLong;
            if (word >= longs)
                break;
            quint64 value;
            std::memcpy(&value, s.biomeData->data.constData() + 8 * word, 8);
            value = qFromBigEndian(value);
            const int p = int((value >> ((cell % perLong) * bits)) & mask);
            if (p >= size)
                continue;
            self->setBiomes(static_cast<const TagString*>(names->child(p))->value, version, quint8((cell & 3) * 4),
                            quint8(((cell >> 2) & 3) * 4), qint16(sectionY * 16 + (cell >> 4) * 4), 4, 4, 4);
        }
    }

    if (self->conversionContext.tileTicks) {
        JavaLegacyHandlers::addTicksFrom(self, in->block_ticks, version, true);
        JavaLegacyHandlers::addTicksFrom(self, in->fluid_ticks, version, true);
    }

    self->mergeTileEntities();
    // Pairs the game of the output would join otherwise keep theirs.
    ChestPairs::markChangedKinds(self, compoundList(in->root, "block_entities"));
    if (in->InhabitedTime)
        self->setInhabitedTime(in->InhabitedTime->value);

    JavaLegacyHandlers::convertEntityLists(self, in->root, "entities", "block_entities");

    self->finish();
    return self->output;
}

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    if (!block || x >= 16 || z >= 16 || y < ChunkInternal::kMinY || y > ChunkInternal::kMaxY || layer != 0)
        return;
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    const int sectionY = floorDiv16(y);
    const int localY = floorMod16(y);
    ChunkJavaV2844::Section& s = usedSection(out, sectionY);
    const quint16 index = placeBlock(self, block, s.palette, s.indices.get(), s.airIndex, s.conversionCache, x, z, y);
    s.indices[(x << 8) | (z << 4) | localY] = index;

    const BlockState& placed = s.palette.at(index);
    if (!placed.tileEntity.isEmpty())
        self->queueTileEntity(placed.tileEntity, x, z, y);
    const quint8 heightMapFormat = out->versionInfo.heightMapFormat;
    if (heightMapFormat == 2 || heightMapFormat == 3)
        raiseHeights(out->heightMaps, placed, x, z, y);
}

void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    Q_UNUSED(key)
    if (x >= 16 || z >= 16 || y < ChunkInternal::kMinY || y > ChunkInternal::kMaxY || layer != 0)
        return;
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    ChunkJavaV2844::Section& s = usedSection(out, floorDiv16(y));
    if (s.airIndex == 0xFFFF || s.airIndex >= s.palette.size()) {
        s.palette.append(BlockState::airNameStates);
        s.airIndex = quint16(s.palette.size() - 1);
    }
    s.indices[(x << 8) | (z << 4) | floorMod16(y)] = s.airIndex;
}

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y,
               quint8 widthX, quint8 widthZ, qint16 height)
{
    if (x >= 16 || z >= 16 || x % 4 != 0 || z % 4 != 0 || y % 4 != 0 || !self->biomeTable)
        return;
    QByteArray name;
    if (!biomeName(self, biomeId, inputVersion, &name))
        return;
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    writeBiomeName(out, name, x, z, y, widthX, widthZ, height);
}

void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY)
{
    if (!self->biomeTable)
        return;
    // A cell takes the biome of its corner block (x, z and y multiples of
    // 4), as setBiomes does for single blocks; each entry is looked up, and
    // its place in the section's palette found, the first time a corner
    // holds it (names are only ever appended there).
    enum : qint8 { Unknown, Named, Unnamed };
    const int size = ids.size();
    QVarLengthArray<qint8, 16> looked(size);
    QVarLengthArray<QByteArray, 16> names(size);
    QVarLengthArray<int, 16> positions(size);
    std::fill(looked.begin(), looked.end(), qint8(Unknown));
    std::fill(positions.begin(), positions.end(), -1);
    // A section outside the heights kept goes block by block (writeBiomeName
    // cuts it).
    const bool inside = sectionY * 16 >= ChunkInternal::kMinY && sectionY * 16 + 15 <= ChunkInternal::kMaxY;
    ChunkJavaV2844* out = nullptr;
    ChunkJavaV2844::Section* section = nullptr;
    for (int y = 0; y < 16; y += 4) {
        const qint16 by = qint16(sectionY * 16 + y);
        for (int z = 0; z < 16; z += 4) {
            for (int x = 0; x < 16; x += 4) {
                const int p = indices[(x << 8) | (z << 4) | y];
                if (p >= size)
                    continue;
                if (looked[p] == Unknown)
                    looked[p] = biomeName(self, ids.at(p), inputVersion, &names[p]) ? Named : Unnamed;
                if (looked[p] != Named)
                    continue;
                if (!out && !(out = output2844(self)))
                    return;
                if (!inside) {
                    writeBiomeName(out, names[p], quint8(x), quint8(z), by, 1, 1, 1);
                    continue;
                }
                if (!section) {
                    section = &out->ensureSection(sectionY);
                    section->used = true;
                }
                if (positions[p] < 0)
                    positions[p] = biomePosition(*section, names[p]);
                section->biomeCells[biomeCell(x, z, by)] = quint16(positions[p]);
            }
        }
    }
}

void setInhabitedTime(ChunkConverter* self, qint64 time)
{
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    if (!out->InhabitedTime)
        out->InhabitedTime = addChild(out->root, new TagLong("InhabitedTime", 0));
    out->InhabitedTime->value = time;
}

void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time)
{
    if (!block || !self->blockTable)
        return;
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    const BlockState* converted = self->blockTable->convert(*block, 255);
    if (!converted || converted->blockFormat != out->versionInfo.blockFormat)
        return;
    const QByteArray name = converted->fullName();
    TagList* list = isFluidName(name) ? rootList(out, out->fluid_ticks, "fluid_ticks")
                                      : rootList(out, out->block_ticks, "block_ticks");
    list->appendNew(QSharedPointer<Tag>(JavaLegacyHandlers::makeTick(*converted, x, z, y, time)));
}

void convertEntities(ChunkConverter* self, TagCompound* entities)
{
    QSharedPointer<TagCompound> result = JavaLegacyHandlers::runConvertChunk(self, entities);
    if (!result || !self->output || !self->output->root)
        return;
    TagCompound* root = self->output->root;
    JavaLegacyHandlers::moveList(result.data(), root, "TileEntities", "block_entities", false);
    JavaLegacyHandlers::moveList(result.data(), root, "Entities", "entities", false);
}

void finish(ChunkConverter* self)
{
    ChunkJavaV2844* out = output2844(self);
    if (!out)
        return;
    static const char* const kDefaultBiomes[3] = {"minecraft:plains", "minecraft:nether_wastes", "minecraft:the_end"};

    int lowest = 0;
    for (int record = 0; record < 256; ++record) {
        ChunkJavaV2844::Section& s = out->sections[record];
        if (!s.section)
            continue;
        if (!s.used) {
            // A skeleton section that nothing was converted into would be
            // written with empty palettes, which the game refuses to read:
            // a missing section reads as empty instead.
            if (s.palette.isEmpty() && (!s.biomePalette || s.biomePalette->childCount == 0)) {
                const int row = s.section->getRow();
                if (row >= 0 && s.section->parent == out->sectionList)
                    out->sectionList->removeChild(row);
                s = ChunkJavaV2844::Section();
            }
            continue;
        }
        const int sectionY = qint8(quint8(record));
        lowest = qMin(lowest, sectionY);

        if (s.biomePalette->childCount == 0 && out->dimension <= 2)
            s.biomePalette->appendNew(QSharedPointer<Tag>(new TagString(QByteArray(), kDefaultBiomes[out->dimension])));
        const int biomeCount = s.biomePalette->childCount;
        if (biomeCount > 1) {
            if (!s.biomeData)
                s.biomeData = addChild(s.biomes, new TagLongArray("data"));
            s.biomeData->data = ChunkJavaV2844::packBiomes(s.biomeCells, biomeCount);
        }
        if (s.palette.isEmpty()) {
            s.palette.append(BlockState::airNameStates);
            s.airIndex = 0;
            s.changed = true;
        }
    }

    if (!out->yPos) {
        out->yPos = childOf<TagInt>(out->root, "yPos", Tag::INT);
        if (!out->yPos)
            out->yPos = addChild(out->root, new TagInt("yPos", 0));
    }
    out->yPos->value = lowest;

    const quint8 heightMapFormat = out->versionInfo.heightMapFormat;
    if (heightMapFormat == 2 || heightMapFormat == 3 || out->Heightmaps) {
        // The game reads a height map from the bottom of the dimension, not
        // from "yPos": a chunk whose lowest section lies above that bottom
        // (one from an older, lower world) would otherwise have its heights
        // read 64 blocks too low. A column without a block of a kind is at
        // the bottom.
        const int bottom = out->dimension == 0 ? floorDiv16(qMin(0, int(out->versionInfo.minY))) : 0;
        const int floorY = bottom * 16;
        qint16 heights[256];
        const auto columnsOf = [&](int map) {
            for (int c = 0; c < 256; ++c)
                heights[c] = qint16(qBound(floorY, int(out->heightMaps[map][c]), floorY + 511));
            return heights;
        };
        if (!out->Heightmaps)
            out->Heightmaps = addChild(out->root, new TagCompound("Heightmaps"));
        const struct {
            const char* name;
            TagLongArray** field;
            int map;
        } maps[4] = {
            {"WORLD_SURFACE", &out->WORLD_SURFACE, ChunkJavaV2844::WORLD_SURFACE_MAP},
            {"MOTION_BLOCKING", &out->MOTION_BLOCKING, ChunkJavaV2844::MOTION_BLOCKING_MAP},
            {"MOTION_BLOCKING_NO_LEAVES", &out->MOTION_BLOCKING_NO_LEAVES,
             ChunkJavaV2844::MOTION_BLOCKING_NO_LEAVES_MAP},
            {"OCEAN_FLOOR", &out->OCEAN_FLOOR, ChunkJavaV2844::OCEAN_FLOOR_MAP},
        };
        for (const auto& m : maps) {
            if (!*m.field)
                *m.field = addChild(out->Heightmaps, new TagLongArray(m.name));
            (*m.field)->data = ChunkJavaV2844::packHeightmap(columnsOf(m.map), bottom);
        }
    }
}

} // namespace Java2844Handlers
