#include "chunk/consoleoutputhandlers.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkconsolecodec.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/chunkinternal.h"
#include "chunk/nibblearray.h"
#include "chunk/sectionfunctions.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNibbleBytes = ChunkConsoleCodec::kNibbleArraySize;
constexpr int kColumnBytes = ChunkConsoleCodec::kColumnArraySize;
constexpr quint8 kBedrockId = 7;

// The output height of a block, or -1 when the output cannot hold it: y
// moves up by 64 under the depth fixer; console worlds are 256 high, the
// Nether 128.
int consoleHeight(const ChunkConverter* self, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    const int yOut = self->conversionContext.raise ? y + 64 : y;
    if (x >= 16 || z >= 16 || yOut < 0 || yOut > 255 || layer != 0)
        return -1;
    if (self->output->dimension == 1 && yOut >= 128)
        return -1;
    return yOut;
}

// The converted state, or ID_DATA air when the table has none in the
// output's block format.
const BlockState* convertOrAir(const ChunkConverter* self, const BlockState* block)
{
    const BlockState* converted = self->blockTable ? self->blockTable->convert(*block, 255) : nullptr;
    if (!converted || converted->blockFormat != self->output->versionInfo.blockFormat)
        return &BlockState::airIdData;
    return converted;
}

// Height map and tile entity of a block written at (x, z, yOut).
void noteBlock(ChunkConverter* self, ChunkConsoleBinary* out, const BlockState* state, quint8 x, quint8 z, int yOut)
{
    if (BlockTags::raisesHeight(state->tags) && out->heightMap && out->heightMap->data.size() == kColumnBytes) {
        char& height = out->heightMap->data.data()[z * 16 + x];
        // The byte cannot say 256: a block at 255 tops its column at 255.
        const int top = qMin(yOut + 1, 255);
        if (quint8(height) < top)
            height = char(top);
    }
    if (!state->tileEntity.isEmpty())
        self->queueTileEntity(state->tileEntity, x, z, yOut);
}

// The nibble array `array` when it has its full size, else null.
char* nibbles(TagByteArray* array)
{
    return array && array->data.size() == kNibbleBytes ? array->data.data() : nullptr;
}

// Copies the intermediate chunk's light into the output's nibble arrays.
// Its records 0-15 hold the output's sections (the depth fixer's raise is
// already applied there); a section without sky light of its own that lies
// above the section of the chunk's top is in open sky.
void copyLight(ChunkConverter* self, ChunkConsoleBinary* out)
{
    const Chunk* prepared = self->prepared;
    if (!prepared || prepared->format != INTERNAL)
        return;
    const auto* internal = static_cast<const ChunkInternal*>(prepared);
    char* sky = nibbles(out->skyLight);
    char* blockLight = nibbles(out->blockLight);
    const int topSection = floorDiv16(internal->topY);
    for (int s = 0; s < 16; ++s) {
        const ChunkInternal::Section& record = internal->sections[s];
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z) {
                    const int target = ChunkConsoleCodec::blockIndex(x, z, s * 16 + y);
                    const int source = y * 256 + x * 16 + z;
                    if (blockLight && record.blockLight)
                        setNibbleAt(blockLight, target, record.blockLight[source] & 0x0F);
                    if (sky && record.skyLight)
                        setNibbleAt(sky, target, record.skyLight[source] & 0x0F);
                    else if (sky && s > topSection)
                        setNibbleAt(sky, target, 15);
                }
            }
        }
    }
}

// Byte offset of the 16-bit value of x, z, y in the v12 Blocks and Liquid arrays.
int v12ValueOffset(int x, int z, int y)
{
    return ((x * 16 + z) * 256 + y) * 2;
}

// The biome number 0..255 the table gives for `biomeId`; -1 where it gives
// none or no such number.
int columnBiomeNumber(ChunkConverter* self, const QByteArray& biomeId, int inputVersion)
{
    ConversionTableInterface::Output entry;
    if (!self->biomeTable->findOutputById(biomeId, QByteArray(), inputVersion, 255, &entry))
        return -1;
    qint64 number = 0;
    if (!decimalValue(entry.outId, &number) || number < 0 || number > 255)
        return -1;
    return int(number);
}

} // namespace

namespace ConsoleOutputHandlers {

void setBlockV8(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    const int yOut = consoleHeight(self, x, z, y, layer);
    if (!block || yOut < 0)
        return;
    auto* out = static_cast<ChunkConsoleV8*>(self->output);
    ChunkConsoleV8::SectionMap& cache = out->sectionMaps[yOut / 16];
    auto it = cache.find(block->cacheKey);
    if (it == cache.end()) {
        ChunkConsoleV8::SectionEntry entry;
        entry.state = convertOrAir(self, block);
        entry.packed = ChunkConsoleV8::packedValue(*entry.state);
        it = cache.insert(block->cacheKey, entry);
    }
    const ChunkConsoleV8::SectionEntry& entry = it.value();
    noteBlock(self, out, entry.state, x, z, yOut);
    // The byte layout keeps no waterlogging: the state is written plain.
    out->setPacked(x, z, yOut, entry.packed);
}

void setBlockV12(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    const int yOut = consoleHeight(self, x, z, y, layer);
    if (!block || yOut < 0)
        return;
    auto* out = static_cast<ChunkConsoleV12*>(self->output);
    ChunkConsoleV12::SectionMap& cache = out->sectionMaps[yOut / 16];
    auto it = cache.find(block->cacheKey);
    if (it == cache.end()) {
        ChunkConsoleV12::SectionEntry entry;
        entry.state = convertOrAir(self, block);
        // Blocks that always stand in water, and inputs marked waterlogged,
        // keep their water in the liquid layer.
        const bool alwaysWet = (entry.state->tags >> 60) & 1;
        if ((alwaysWet && block->waterlogged == 0) || block->waterlogged == 1) {
            BlockState* wet = entry.state->clone();
            wet->waterlogged = 1;
            entry.state = wet;
            entry.ownsState = 1;
        }
        entry.packed = ChunkConsoleV12::packedValue(*entry.state);
        it = cache.insert(block->cacheKey, entry);
    }
    const ChunkConsoleV12::SectionEntry& entry = it.value();
    noteBlock(self, out, entry.state, x, z, yOut);
    out->setPacked(x, z, yOut, entry.packed);
}

// A new output chunk already holds air everywhere. Nothing is cached under
// the key either: the air key of an input (0 for most formats) may be the
// cache key of a real block of the same section (a palette position), which
// would then be written as air.
void clearBlockV8(ChunkConverter*, quint32, quint8, quint8, qint16, quint8) {}

void clearBlockV12(ChunkConverter*, quint32, quint8, quint8, qint16, quint8) {}

void writeColumnBiomes(ChunkConverter* self, TagByteArray* biomes, const QByteArray& biomeId, int inputVersion,
                       quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height)
{
    if (x >= 16 || z >= 16 || !biomes || biomes->data.size() != kColumnBytes || !self->biomeTable)
        return;
    const int y0 = self->conversionContext.raise ? y + 64 : y;
    if (!(y0 <= 0 && 0 < y0 + height))
        return;
    const int number = columnBiomeNumber(self, biomeId, inputVersion);
    if (number < 0)
        return;
    const int xEnd = qMin(16, x + widthX);
    const int zEnd = qMin(16, z + widthZ);
    char* data = biomes->data.data();
    for (int zz = z; zz < zEnd; ++zz) {
        for (int xx = x; xx < xEnd; ++xx)
            data[zz * 16 + xx] = char(number);
    }
}

void writeColumnBiomeSection(ChunkConverter* self, TagByteArray* biomes, const QVector<QByteArray>& ids,
                             const quint16* indices, int inputVersion, int sectionY)
{
    if (!biomes || biomes->data.size() != kColumnBytes || !self->biomeTable)
        return;
    // The one height whose blocks reach y 0 once raised decides each column.
    const int y = self->conversionContext.raise ? -64 : 0;
    if (floorDiv16(y) != sectionY)
        return;
    const int localY = floorMod16(y);
    const int size = ids.size();
    QVarLengthArray<qint16, 16> numbers(size); // -2 not looked up yet, -1 no number
    std::fill(numbers.begin(), numbers.end(), qint16(-2));
    char* data = biomes->data.data();
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const int p = indices[(x << 8) | (z << 4) | localY];
            if (p >= size)
                continue;
            if (numbers[p] == -2)
                numbers[p] = qint16(columnBiomeNumber(self, ids.at(p), inputVersion));
            if (numbers[p] >= 0)
                data[z * 16 + x] = char(numbers[p]);
        }
    }
}

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y,
               quint8 widthX, quint8 widthZ, qint16 height)
{
    auto* out = static_cast<ChunkConsoleBinary*>(self->output);
    writeColumnBiomes(self, out->biomes, biomeId, inputVersion, x, z, y, widthX, widthZ, height);
}

void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY)
{
    auto* out = static_cast<ChunkConsoleBinary*>(self->output);
    writeColumnBiomeSection(self, out->biomes, ids, indices, inputVersion, sectionY);
}

void setInhabitedTime(ChunkConverter* self, qint64 time)
{
    auto* out = static_cast<ChunkConsoleBinary*>(self->output);
    if (!out->inhabitedTime && out->level) {
        out->inhabitedTime = new TagLong("InhabitedTime", 0);
        out->level->appendNew(QSharedPointer<Tag>(out->inhabitedTime));
    }
    if (out->inhabitedTime)
        out->inhabitedTime->value = time;
}

void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time)
{
    auto* out = static_cast<ChunkConsoleBinary*>(self->output);
    if (!block || !self->blockTable || !out->tileTicks)
        return;
    const BlockState* converted = self->blockTable->convert(*block, 255);
    if (!converted || converted->blockFormat != out->versionInfo.blockFormat)
        return;
    QSharedPointer<TagCompound> tick(new TagCompound());
    tick->appendNew(QSharedPointer<Tag>(new TagInt("x", x)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("z", z)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("y", y)));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("t", qint32(quint32(quint64(time))))));
    tick->appendNew(QSharedPointer<Tag>(new TagInt("i", converted->numericId())));
    out->tileTicks->appendNew(tick);
}

void finishV8(ChunkConverter* self)
{
    auto* out = static_cast<ChunkConsoleV8*>(self->output);
    if (self->conversionContext.addBedrock && out->dimension == 0) {
        const BlockState bedrock(kBedrockId, 0);
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z)
                out->setBlock(x, z, 0, bedrock);
        }
    }
    copyLight(self, out);
}

void finishV12(ChunkConverter* self)
{
    auto* out = static_cast<ChunkConsoleV12*>(self->output);
    if (self->conversionContext.addBedrock && out->dimension == 0) {
        const BlockState bedrock(kBedrockId, 0);
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                out->setBlock(x, z, 0, bedrock);
                if (out->liquid && out->liquid->data.size() == ChunkConsoleV12::kValueArraySize)
                    std::memset(out->liquid->data.data() + v12ValueOffset(x, z, 0), 0, 2);
            }
        }
    }
    copyLight(self, out);
}

} // namespace ConsoleOutputHandlers
