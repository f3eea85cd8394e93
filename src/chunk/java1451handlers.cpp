#include "chunk/java1451handlers.h"

#include "chunk/blocktags.h"
#include "chunk/chestpairs.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/java2844handlers.h"
#include "chunk/javalegacyhandlers.h"
#include "chunk/nibblearray.h"
#include "chunk/sectionfunctions.h"
#include "chunk/tagaccess.h"
#include "nbt/tags.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// From this DataVersion on, worlds reach below y 0 and above 255.
constexpr int kTallWorldsVersion = 2834;
constexpr int kHeightBits = 9;

// Whether a "BlockStates" array of `bytes` is one that the chunk decodes:
// 64 * b longs spanning, or the padded count for b bits.
bool packedLengthFits(int bytes, int paletteSize)
{
    const int count = bytes / 8;
    if (count == 0 || bytes % 8 != 0)
        return false;
    const bool padded = count % 64 != 0;
    int bits = count / 64;
    if (padded && count == 820)
        bits = paletteSize <= 2048 ? 11 : 12;
    return bits >= 1 && bits <= 12 && count == ChunkJavaV1451::longCount(bits, padded);
}

ChunkJavaV1451* output1451(ChunkConverter* self)
{
    if (!self->output || self->output->format != JAVA_1451)
        return nullptr;
    auto* out = static_cast<ChunkJavaV1451*>(self->output);
    out->parse();
    if (!out->Level)
        out->Level = addChild(out->root, new TagCompound("Level"));
    return out;
}

// The output's y for an input y, or false when the block is out of this
// output's range.
bool outputY(ChunkConverter* self, ChunkJavaV1451* out, quint8 x, quint8 z, qint16 y, quint8 layer, int* yOut)
{
    const int v = self->conversionContext.raise ? int(y) + 64 : int(y);
    if (x >= 16 || z >= 16 || v < ChunkInternal::kMinY || v > ChunkInternal::kMaxY || layer != 0)
        return false;
    if (out->versionInfo.version < kTallWorldsVersion && (v < 0 || v > 255))
        return false;
    *yOut = v;
    return true;
}

ChunkJavaV1451::Section& ensureSection(ChunkJavaV1451* out, int sectionY)
{
    if (!out->Sections) {
        out->Sections = childOf<TagList>(out->Level, "Sections", Tag::LIST);
        if (out->Sections && out->Sections->listType != Tag::COMPOUND && out->Sections->listType != Tag::UNDEFINED)
            out->Sections->clear(); // only compounds can be sections
        if (!out->Sections)
            out->Sections = addChild(out->Level, new TagList("Sections"));
    }
    ChunkJavaV1451::Section& s = out->sections[quint8(sectionY)];
    if (!s.section)
        s.section = addChild(out->Sections, new TagCompound());
    if (!s.Y)
        s.Y = addChild(s.section, new TagByte("Y", qint8(sectionY)));
    if (!s.indices)
        s.indices.reset(new quint16[ChunkInternal::kSectionBlocks]());
    s.used = true;
    s.changed = true;
    // Air first: positions no input block reaches read as air (input walks
    // skip air below a section's first block).
    if (s.palette.isEmpty()) {
        s.palette.append(BlockState::airNameStates);
        s.airIndex = 0;
    }
    return s;
}

// Raises the packed 9-bit entry of column (x, z) in `map` to `h`.
void raisePacked(TagLongArray* map, int x, int z, int h, bool padded)
{
    // 256 entries: 37 longs of 7 entries padded, 36 longs spanning.
    if (!map || map->data.size() != (padded ? 37 : 36) * 8)
        return;
    const int entry = z * 16 + x;
    if (ChunkJavaV1451::readPackedValue(map->data, kHeightBits, entry, padded) < h)
        ChunkJavaV1451::writePackedValue(map->data, kHeightBits, entry, quint16(h), padded);
}

TagByteArray* ensureLight(ChunkJavaV1451::Section& s, TagByteArray*& field, const char* name)
{
    if (!field)
        field = childOf<TagByteArray>(s.section, name, Tag::BYTE_ARRAY);
    if (!field)
        field = addChild(s.section, new TagByteArray(name));
    if (field->data.size() != 2048)
        field->data = QByteArray(2048, 0);
    return field;
}

void giveAir(ChunkJavaV1451::Section& s)
{
    if (s.palette.isEmpty()) {
        s.palette.append(BlockState::airNameStates);
        s.airIndex = 0;
    }
}

// The legacy biome number the table gives for `biomeId`; false where it
// gives none or no number.
bool biomeNumber(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, int* number)
{
    ConversionTableInterface::Output found;
    if (!self->biomeTable->findOutputById(biomeId, QByteArray(), inputVersion, 255, &found))
        return false;
    bool numeric = false;
    const int id = found.outId.toInt(&numeric);
    if (!numeric || id < 0)
        return false;
    *number = id;
    return true;
}

// Writes biome `id` into the box (y0 already raised): per column in the 2D
// format, per 4 x 4 x 4 cell in the 3D one. "Biomes" is made on first use.
void writeBiomeNumber(ChunkJavaV1451* out, int id, quint8 x, quint8 z, int y0, quint8 widthX, quint8 widthZ, qint16 height)
{
    const quint8 format = out->versionInfo.biomeFormat;
    if (!out->Biomes) {
        out->Biomes = addChild(out->Level, new TagIntArray("Biomes"));
        out->Biomes->data = QByteArray((format == 1 ? 256 : 1024) * 4, 0);
    }
    TagIntArray* biomes = out->Biomes;
    const int endX = qMin(int(x) + int(widthX), 16);
    const int endZ = qMin(int(z) + int(widthZ), 16);
    if (format == 1) {
        if (biomes->data.size() != 256 * 4)
            return;
        for (int cx = x; cx < endX; ++cx) {
            for (int cz = z; cz < endZ; ++cz)
                biomes->setInt((cz * 16 + cx) * 4, uint(id));
        }
        return;
    }
    // 4 x 4 x 4 cells, index (y / 4) * 16 + (z / 4) * 4 + x / 4, from y 0
    // (1024 cells) or y -64 (1536 cells).
    const int cells = biomes->data.size() / 4;
    if (cells != 1024 && cells != 1536)
        return;
    const int baseY = cells == 1024 ? 0 : -64;
    const int endY = y0 + int(height);
    for (int cy = y0; cy < endY; cy += 4) {
        const int layer = (cy - baseY) / 4;
        if (cy < baseY || layer >= cells / 16)
            continue;
        for (int cx = x; cx < endX; cx += 4) {
            for (int cz = z; cz < endZ; cz += 4)
                biomes->setInt((layer * 16 + (cz / 4) * 4 + cx / 4) * 4, uint(id));
        }
    }
}

} // namespace

namespace Java1451Handlers {

Chunk* convertInput(ChunkConverter* self)
{
    if (!self->input || self->input->format != JAVA_1451)
        return self->output;
    auto* in = static_cast<ChunkJavaV1451*>(self->input);
    in->parse();
    const int version = in->dataVersion;
    ChunkInternal* record =
        self->output && self->output->format == INTERNAL ? static_cast<ChunkInternal*>(self->output) : nullptr;

    for (const ChunkJavaV1451::Section& s : in->sections) {
        if (!s.Y || s.palette.isEmpty() || !s.indices)
            continue;
        // Indices that did not decode stay all zero: hand such a section on
        // only when the palette's first entry is all it holds.
        if (s.palette.size() > 1 && (!s.BlockStates || !packedLengthFits(s.BlockStates->data.size(), s.palette.size())))
            continue;
        Java2844Handlers::walkSection(self, s.palette, s.indices.get(), s.Y->value);
        if (record)
            ChestPairs::recordNamedSection(record, s.palette, s.indices.get(), in->x, in->z, s.Y->value);
    }

    // Biomes: an int array whose length says the layout.
    if (in->Biomes) {
        const QByteArray& data = in->Biomes->data;
        const int count = data.size() / 4;
        auto biomeAt = [&](int i) { return QByteArray::number(in->Biomes->getInt(i * 4)); };
        if (data.size() == 256 * 4) {
            for (int i = 0; i < 256; ++i)
                self->setBiomes(biomeAt(i), version, quint8(i & 15), quint8(i >> 4), 0, 1, 1, 256);
        } else if (data.size() == 1024 * 4 || data.size() == 1536 * 4) {
            const int baseY = count == 1024 ? 0 : -64;
            for (int i = 0; i < count; ++i) {
                self->setBiomes(biomeAt(i), version, quint8((i & 3) * 4), quint8(((i >> 2) & 3) * 4),
                                qint16(baseY + (i >> 4) * 4), 4, 4, 4);
            }
        }
    }

    if (self->conversionContext.tileTicks) {
        JavaLegacyHandlers::addTicksFrom(self, in->TileTicks, version, true);
        JavaLegacyHandlers::addTicksFrom(self, in->LiquidTicks, version, true);
    }

    self->mergeTileEntities();
    // Pairs the game of the output would join otherwise keep theirs.
    ChestPairs::markChangedKinds(self, compoundList(in->Level, "TileEntities"));
    if (in->InhabitedTime)
        self->setInhabitedTime(in->InhabitedTime->value);

    JavaLegacyHandlers::convertEntityLists(self, in->Level, "Entities", "TileEntities");

    self->finish();
    return self->output;
}

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    if (!block)
        return;
    ChunkJavaV1451* out = output1451(self);
    int yOut = 0;
    if (!out || !outputY(self, out, x, z, y, layer, &yOut))
        return;
    ChunkJavaV1451::Section& s = ensureSection(out, floorDiv16(yOut));
    const quint16 index = Java2844Handlers::placeBlock(self, block, s.palette, s.indices.get(), s.airIndex,
                                                       s.conversionCache, x, z, yOut);
    s.indices[(x << 8) | (z << 4) | floorMod16(yOut)] = index;

    const BlockState& placed = s.palette.at(index);
    if (!placed.tileEntity.isEmpty())
        self->queueTileEntity(placed.tileEntity, x, z, yOut);

    const quint8 format = out->versionInfo.heightMapFormat;
    if (yOut < 0 || (format != 2 && format != 3) || placed.isAir)
        return;
    const quint64 t = placed.tags;
    const int h = yOut + 1;
    const bool padded = out->versionInfo.paddedLongArrays != 0;
    if (BlockTags::bitAt(t, 56) || BlockTags::bitAt(t, 57)) {
        raisePacked(out->MOTION_BLOCKING, x, z, h, padded);
        if (!BlockTags::bitAt(t, 59))
            raisePacked(out->MOTION_BLOCKING_NO_LEAVES, x, z, h, padded);
        if (!BlockTags::bitAt(t, 57))
            raisePacked(out->OCEAN_FLOOR, x, z, h, padded);
    }
    raisePacked(out->WORLD_SURFACE, x, z, h, padded);
    if (format == 2) {
        const bool b54 = BlockTags::bitAt(t, 54);
        const bool b55 = BlockTags::bitAt(t, 55);
        if ((b54 && b55) || (!b54 && !b55 && (BlockTags::bitAt(t, 48) || BlockTags::bitAt(t, 49))))
            raisePacked(out->LIGHT_BLOCKING, x, z, h, padded);
    }
}

void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    Q_UNUSED(key)
    ChunkJavaV1451* out = output1451(self);
    int yOut = 0;
    if (!out || !outputY(self, out, x, z, y, layer, &yOut))
        return;
    ChunkJavaV1451::Section& s = ensureSection(out, floorDiv16(yOut));
    if (s.airIndex == 0xFFFF || s.airIndex >= s.palette.size()) {
        s.palette.append(BlockState::airNameStates);
        s.airIndex = quint16(s.palette.size() - 1);
    }
    s.indices[(x << 8) | (z << 4) | floorMod16(yOut)] = s.airIndex;
}

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y,
               quint8 widthX, quint8 widthZ, qint16 height)
{
    const int y0 = self->conversionContext.raise ? int(y) + 64 : int(y);
    if (x >= 16 || z >= 16 || !self->biomeTable)
        return;
    ChunkJavaV1451* out = output1451(self);
    if (!out)
        return;
    const quint8 format = out->versionInfo.biomeFormat;
    if (format != 1 && format != 2)
        return;
    if (format == 1 && !(y0 <= 0 && y0 + int(height) >= 1))
        return;
    if (format == 2 && (x % 4 != 0 || z % 4 != 0 || y0 % 4 != 0))
        return;
    int id = -1;
    if (biomeNumber(self, biomeId, inputVersion, &id))
        writeBiomeNumber(out, id, x, z, y0, widthX, widthZ, height);
}

void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY)
{
    if (!self->biomeTable)
        return;
    ChunkJavaV1451* out = output1451(self);
    if (!out)
        return;
    const quint8 format = out->versionInfo.biomeFormat;
    if (format != 1 && format != 2)
        return;
    // Columns take the blocks that reach y 0; cells their corner block
    // (x, z and y multiples of 4). Each entry is looked up once.
    const int size = ids.size();
    QVarLengthArray<int, 16> numbers(size); // -2 not looked up yet, -1 no number
    std::fill(numbers.begin(), numbers.end(), -2);
    const int step = format == 1 ? 1 : 4;
    for (int y = 0; y < 16; ++y) {
        const qint16 by = qint16(sectionY * 16 + y);
        const int y0 = self->conversionContext.raise ? int(by) + 64 : int(by);
        if (format == 1 ? y0 != 0 : y0 % 4 != 0)
            continue;
        for (int z = 0; z < 16; z += step) {
            for (int x = 0; x < 16; x += step) {
                const int p = indices[(x << 8) | (z << 4) | y];
                if (p >= size)
                    continue;
                if (numbers[p] == -2 && !biomeNumber(self, ids.at(p), inputVersion, &numbers[p]))
                    numbers[p] = -1;
                if (numbers[p] >= 0)
                    writeBiomeNumber(out, numbers[p], quint8(x), quint8(z), y0, 1, 1, 1);
            }
        }
    }
}

void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time)
{
    if (!block || !self->blockTable)
        return;
    ChunkJavaV1451* out = output1451(self);
    if (!out)
        return;
    const BlockState* converted = self->blockTable->convert(*block, 255);
    if (!converted
        || (converted->blockFormat != BlockState::NAME_DATA && converted->blockFormat != BlockState::NAME_STATES))
        return;
    TagList** list = Java2844Handlers::isFluidName(converted->fullName()) ? &out->LiquidTicks : &out->TileTicks;
    if (!*list) {
        const char* name = list == &out->LiquidTicks ? "LiquidTicks" : "TileTicks";
        *list = addChild(out->Level, new TagList(name));
    }
    (*list)->appendNew(QSharedPointer<Tag>(JavaLegacyHandlers::makeTick(*converted, x, z, y, time)));
}

void finish(ChunkConverter* self)
{
    ChunkJavaV1451* out = output1451(self);
    if (!out)
        return;
    const ConversionContext& c = self->conversionContext;
    const auto* prepared = self->prepared && self->prepared->format == INTERNAL
        ? static_cast<const ChunkInternal*>(self->prepared)
        : nullptr;

    // Bedrock floor: the bottom layer of section 0 in the Overworld.
    if (c.addBedrock && out->dimension == 0) {
        ChunkJavaV1451::Section& s = ensureSection(out, 0);
        giveAir(s);
        int bedrock = -1;
        for (int p = 0; p < s.palette.size(); ++p) {
            const BlockState& state = s.palette.at(p);
            if (!state.isAir && state.name == "bedrock" && (state.nameSpace.isEmpty() || state.nameSpace == "minecraft")) {
                bedrock = p;
                break;
            }
        }
        if (bedrock < 0) {
            s.palette.append(BlockState::fromNameStates("minecraft:bedrock", QByteArray()));
            bedrock = s.palette.size() - 1;
        }
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z)
                s.indices[(x << 8) | (z << 4)] = quint16(bedrock);
        }
    }

    // Light from the relit intermediate chunk, for versions that store it.
    if (out->versionInfo.lightFormat != 0)
        return;
    // Sections outside the world's height would not load in the game.
    const bool tall = out->versionInfo.version >= kTallWorldsVersion;
    for (int record = 0; record < 256; ++record) {
        const int sectionY = qint8(quint8(record));
        if (sectionY < (tall ? -4 : 0) || sectionY > (tall ? 19 : 15))
            continue;
        const ChunkInternal::Section* source = prepared ? &prepared->sections[record] : nullptr;
        const bool sourceHas = source
            && (!source->palette.isEmpty() || source->skyLight || source->blockLight);
        const bool outputHas = out->sections[record].section && !out->sections[record].palette.isEmpty();
        if (!sourceHas && !outputHas)
            continue;
        ChunkJavaV1451::Section& s = ensureSection(out, sectionY);
        giveAir(s);
        TagByteArray* sky = ensureLight(s, s.SkyLight, "SkyLight");
        TagByteArray* blockLight = ensureLight(s, s.BlockLight, "BlockLight");
        if (!source)
            continue;
        // Source index y * 256 + x * 16 + z; Java nibble y * 256 + z * 16 + x.
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    const int from = (y << 8) | (x << 4) | z;
                    const int to = (y << 8) | (z << 4) | x;
                    if (source->skyLight)
                        setNibbleAt(sky->data.data(), to, source->skyLight[from]);
                    if (source->blockLight)
                        setNibbleAt(blockLight->data.data(), to, source->blockLight[from]);
                }
            }
        }
    }
}

} // namespace Java1451Handlers
