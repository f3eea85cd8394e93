#include "chunk/renderoutputhandlers.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkrenderable.h"
#include "chunk/relight.h"
#include "chunk/sectionfunctions.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Blocks and tints are kept for y -2032..2030: the sections -127..126, so
// that every section has a record of its own.
bool heightInRange(int y)
{
    return quint16(y + 2032) <= 4062;
}

const BlockState& outputAir(const ChunkConverter* self)
{
    switch (self->output->versionInfo.blockFormat) {
    case BlockState::ID_DATA: return BlockState::airIdData;
    case BlockState::NAME_DATA: return BlockState::airNameData;
    default: return BlockState::airNameStates;
    }
}

// Equal for drawing: the same block and properties, and the same marks the
// map reads (waterlogged, colour and tint).
bool samePaletteEntry(const BlockState& a, const BlockState& b)
{
    return a.waterlogged == b.waterlogged && a.mapColor == b.mapColor && a.tintKind == b.tintKind
        && a.matches(b, false);
}

// The palette index of `state` in `section`, appending it (ownership passes
// to the palette) when no equal entry exists; otherwise `state` is freed.
quint16 placeInPalette(ChunkRenderable::BlockSection& section, BlockState* state)
{
    for (int i = 0; i < section.palette.size(); ++i) {
        if (samePaletteEntry(*section.palette.at(i), *state)) {
            delete state;
            return quint16(i);
        }
    }
    const quint16 index = quint16(section.palette.size());
    if (state->isAir && section.airIndex == 0xFFFF)
        section.airIndex = index;
    section.palette.append(state);
    return index;
}

// The block section holding height y, its indices made on first use. A new
// section's positions hold no palette index until a block lands there: the
// map draws them as air (input walks skip air below a section's first
// block, and index 0 names whatever block came first).
ChunkRenderable::BlockSection& blockSection(ChunkRenderable* output, int y)
{
    ChunkRenderable::BlockSection& section = output->blockSections[ChunkRenderable::sectionOf(y)];
    if (!section.indices) {
        ChunkRenderable::ensureSectionBuffer(section);
        std::fill(section.indices.get(), section.indices.get() + ChunkRenderable::kSectionBlocks, quint16(0xFFFF));
    }
    section.present = 1;
    return section;
}

// The map draws a waterlogged block through its first extra layer: make sure
// that layer is water.
void addWaterLayer(BlockState* state)
{
    if (!state->layers.isEmpty() && state->layers.first()->name == "water")
        return;
    state->layers.prepend(BlockState::waterNameStates.clone());
}

// The cache record of `block` in `section`, converting it on a miss.
ChunkRenderable::CacheRecord& cacheRecord(ChunkConverter* self, ChunkRenderable::BlockSection& section,
                                          const BlockState* block)
{
    auto it = section.cache.find(block->cacheKey);
    if (it != section.cache.end())
        return it.value();

    const BlockState* converted = self->blockTable ? self->blockTable->convert(*block, 255) : nullptr;
    if (!converted || converted->blockFormat != self->output->versionInfo.blockFormat)
        converted = &outputAir(self);

    ChunkRenderable::CacheRecord record;
    record.state = converted;
    // The input's waterlogged mark travels as the byte, never as a property.
    const bool hasProperty = BlockTags::isAlwaysWaterlogged(converted->tags);
    if (block->waterlogged == 1 || (hasProperty && (block->waterlogged == 0 || block->waterlogged == 2))) {
        record.owned = converted->clone();
        record.owned->waterlogged = block->waterlogged;
        if (block->waterlogged == 1)
            addWaterLayer(record.owned);
        record.state = record.owned;
    }
    return section.cache.insert(block->cacheKey, record).value();
}

} // namespace

namespace RenderOutputHandlers {

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    if (!block || x >= 16 || z >= 16 || !heightInRange(y) || layer != 0)
        return;
    auto* output = static_cast<ChunkRenderable*>(self->output);
    ChunkRenderable::BlockSection& section = blockSection(output, y);

    ChunkRenderable::CacheRecord& record = cacheRecord(self, section, block);
    quint16 index = record.paletteIndex;
    const bool dependsOnNeighbours = BlockTags::hasNeighbourRules(record.state->tags);
    if (dependsOnNeighbours || index == 0xFFFF) {
        BlockState* copy = record.state->clone();
        bool resolved = false;
        const Chunk* prepared = self->prepared;
        if (dependsOnNeighbours && prepared && prepared->format == INTERNAL && self->blockTable) {
            InternalBlock neighbourhood[27];
            Relight::gatherNeighbourhood(static_cast<const ChunkInternal*>(prepared), neighbourhood, x, z, y);
            self->blockTable->applyNeighbourRules(copy, neighbourhood);
            resolved = true;
            // Low detail draws resolved states by colour only, computed anew.
            if (self->lowDetail)
                copy->mapColor = -1;
        }
        index = placeInPalette(section, copy);
        if (!resolved)
            record.paletteIndex = index;
    }
    section.indices[ChunkRenderable::blockIndex(x, z, y)] = index;
}

void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    Q_UNUSED(key)
    if (x >= 16 || z >= 16 || !heightInRange(y) || layer != 0)
        return;
    auto* output = static_cast<ChunkRenderable*>(self->output);
    ChunkRenderable::BlockSection& section = blockSection(output, y);
    if (section.airIndex == 0xFFFF) {
        section.airIndex = quint16(section.palette.size());
        section.palette.append(outputAir(self).clone());
    }
    section.indices[ChunkRenderable::blockIndex(x, z, y)] = section.airIndex;
}

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y,
               quint8 widthX, quint8 widthZ, qint16 height)
{
    if (x >= 16 || z >= 16 || !self->biomeTable)
        return;
    ConversionTableInterface::Output entry;
    if (!self->biomeTable->findOutputById(biomeId, QByteArray(), inputVersion, 255, &entry))
        return;
    BiomeTints tints;
    tints.grass = entry.grassTint;
    tints.foliage = entry.foliageTint;
    tints.water = entry.waterTint;

    auto* output = static_cast<ChunkRenderable*>(self->output);
    // The box is cut at the chunk's edge and at the heights kept.
    const int xEnd = qMin(16, x + widthX);
    const int zEnd = qMin(16, z + widthZ);
    const int yBegin = qMax(int(y), -2032);
    const int yEnd = qMin(int(y) + int(height), 2031);
    int sectionY = INT_MIN;
    quint16 index = 0;
    ChunkRenderable::TintSection* section = nullptr;
    for (int yy = yBegin; yy < yEnd; ++yy) {
        if (floorDiv16(yy) != sectionY) {
            sectionY = floorDiv16(yy);
            section = &output->tintSectionForWrite(yy);
            // Cells that no biome reaches read entry 0: the default tints.
            if (section->palette.isEmpty())
                section->palette.append(BiomeTints());
            const int found = section->palette.indexOf(tints);
            if (found >= 0) {
                index = quint16(found);
            } else {
                index = quint16(section->palette.size());
                section->palette.append(tints);
            }
        }
        for (int zz = z; zz < zEnd; ++zz) {
            for (int xx = x; xx < xEnd; ++xx)
                section->indices[ChunkRenderable::tintIndex(xx, zz, yy)] = index;
        }
    }
}

void finish(ChunkConverter* self)
{
    const Chunk* prepared = self->prepared;
    if (!prepared || prepared->format != INTERNAL)
        return;
    const auto* internal = static_cast<const ChunkInternal*>(prepared);
    auto* output = static_cast<ChunkRenderable*>(self->output);
    Relight::compareNorthHeights(internal, output->shadeFlags);
    std::copy(std::begin(internal->mapHeights), std::end(internal->mapHeights), std::begin(output->heightMap));
}

} // namespace RenderOutputHandlers
