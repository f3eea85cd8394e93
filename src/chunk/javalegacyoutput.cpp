/*
 * Writes the biome, inhabited-time and finishing parts of a legacy Java output chunk. The biome
 * handlers pass the output's Biomes array to the console output helpers. The inhabited-time
 * handler also serves DataVersion 1451 output, so it branches on the output's format. finish lays
 * a bedrock floor and then copies light from the relit intermediate chunk (self->prepared) into
 * each section's nibble arrays, so the intermediate chunk must already be relit when it runs.
 */
#include "chunk/javalegacyoutput.h"

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/consoleoutputhandlers.h"
#include "chunk/nibblearray.h"
#include "chunk/sectionfunctions.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/taglong.h"

#include <algorithm>

namespace {

constexpr quint8 kBedrockBlockId = 7;

// Gives the raw bytes only when the array exists and holds exactly one section's 2048 bytes; any
// other size yields null, and finish skips that light array.
char* sectionNibbles(TagByteArray* array)
{
    return array && array->data.size() == kSectionNibbleBytes ? array->data.data() : nullptr;
}

// Sets the LONG InhabitedTime of `level`, adding it when missing.
void storeInhabitedTime(TagCompound* level, TagLong*& field, qint64 time)
{
    // The new tag is owned by `level` through the shared pointer, and `field` caches the raw
    // pointer so later calls reuse it; with neither a field nor a Level, the time is dropped.
    if (!field && level) {
        field = new TagLong("InhabitedTime", 0);
        level->appendNew(QSharedPointer<Tag>(field));
    }
    if (field)
        field->value = time;
}

} // namespace

namespace JavaLegacyOutput {

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y,
               quint8 widthX, quint8 widthZ, qint16 height)
{
    // The cast assumes the output is a ChunkJavaLegacy; the caller picks this handler only for
    // that format.
    auto* out = static_cast<ChunkJavaLegacy*>(self->output);
    ConsoleOutputHandlers::writeColumnBiomes(self, out->Biomes, biomeId, inputVersion, x, z, y, widthX, widthZ,
                                             height);
}

void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY)
{
    auto* out = static_cast<ChunkJavaLegacy*>(self->output);
    ConsoleOutputHandlers::writeColumnBiomeSection(self, out->Biomes, ids, indices, inputVersion, sectionY);
}

void setInhabitedTime(ChunkConverter* self, qint64 time)
{
    Chunk* output = self->output;
    // InhabitedTime lives in both the legacy and the 1451 chunk types, so the format picks the
    // cast; any other format is left untouched.
    if (output->format == JAVA_LEGACY) {
        auto* out = static_cast<ChunkJavaLegacy*>(output);
        storeInhabitedTime(out->Level, out->InhabitedTime, time);
    } else if (output->format == JAVA_1451) {
        auto* out = static_cast<ChunkJavaV1451*>(output);
        storeInhabitedTime(out->Level, out->InhabitedTime, time);
    }
}

void finish(ChunkConverter* self)
{
    auto* out = static_cast<ChunkJavaLegacy*>(self->output);
    // The floor goes only into dimension 0, at y 0 of all 256 columns, with data 0.
    if (self->conversionContext.addBedrock && out->dimension == 0) {
        const BlockState bedrock(kBedrockBlockId, 0);
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z)
                out->setBlock(x, z, 0, bedrock);
        }
    }

    // Light comes from the relit intermediate chunk, for the layout that
    // stores it per section.
    const Chunk* prepared = self->prepared;
    // Light is copied only for lightFormat 0, from a prepared chunk in the intermediate format;
    // otherwise the output keeps whatever light it has.
    if (out->versionInfo.lightFormat != 0 || !prepared || prepared->format != INTERNAL)
        return;
    const auto* internal = static_cast<const ChunkInternal*>(prepared);
    // For example, topY 70 gives topSection 4, so sections 5-15 that have no intermediate sky
    // array are filled as full sky.
    const int topSection = floorDiv16(internal->topY);
    // Record s of the intermediate chunk is floor(y / 16) & 0xFF, so records 0-15 are heights
    // 0-255, matching the output's 16 sections.
    for (int s = 0; s < 16; ++s) {
        const ChunkInternal::Section& record = internal->sections[s];
        char* sky = sectionNibbles(out->sections[s].SkyLight);
        char* blockLight = sectionNibbles(out->sections[s].BlockLight);
        // 0xFF sets both nibbles of every byte to 15.
        if (sky && !record.skyLight && s > topSection)
            std::fill(sky, sky + kSectionNibbleBytes, char(0xFF));
        // A section is skipped when neither the block-light pair nor the sky-light pair has both
        // an output array and an intermediate array.
        if (!(blockLight && record.blockLight) && !(sky && record.skyLight))
            continue;
        for (int y = 0; y < 16; ++y) {
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    // For example, x 1, z 2, y 0 gives target 33 and source 18.
                    const int target = y * 256 + z * 16 + x;
                    // The intermediate chunk orders light x before z.
                    const int source = y * 256 + x * 16 + z;
                    if (blockLight && record.blockLight)
                        setNibbleAt(blockLight, target, record.blockLight[source] & 0x0F);
                    if (sky && record.skyLight)
                        setNibbleAt(sky, target, record.skyLight[source] & 0x0F);
                }
            }
        }
    }
}

} // namespace JavaLegacyOutput
