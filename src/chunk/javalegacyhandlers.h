#pragma once

// Java Edition chunks before DataVersion 1451: the input walk, the numeric block writer, ticks, and the
// entity handler that runs the converter script for the legacy Java and the console binary outputs.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QSharedPointer>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;
class TagList;

namespace JavaLegacyHandlers {

Chunk* convertInput(ChunkConverter* self);
// Stores the converted numeric block at (x, z, y) (y + 64 with raise; 0-255
// only), raises "HeightMap" and queues the block's tile entity.
void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
// Only named-with-data outputs carry tick names: other conversions add nothing.
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
// Runs "ConvertChunk" (takes `entities`) and stores the "TileEntities" and
// "Entities" lists it returns in the output's "Level" (empty ones when the
// script returned none of them).
void convertEntities(ChunkConverter* self, TagCompound* entities);

// Shared with the other Java Edition families.

// Hands each tick compound of `ticks` (ints "x", "y", "z", "t", string "i";
// others skipped) to slot 6 at its world position less the conversion's
// offset, y + 64 with raise. The block is named ("i") with no data, or with
// empty properties when `namedStates`; its version is `version`.
void addTicksFrom(ChunkConverter* self, const TagList* ticks, int version, bool namedStates);
// A new tick compound (owned by the caller): ints "x", "z", "y", "t" (low 32
// bits of `time`), "p" 0 and the converted block's full name as "i" (its
// numeric id, an int, for a numeric state).
TagCompound* makeTick(const BlockState& converted, int x, int z, int y, qint64 time);
// Calls the script's "ConvertChunk" with `entities` (ownership taken: the
// compound is freed here or by Lua) and the converter's context. The
// compound the script returned, or null when nothing was called, the call
// failed or the result is not a compound.
QSharedPointer<TagCompound> runConvertChunk(ChunkConverter* self, TagCompound* entities);
// Gathers copies of the lists `entitiesName` and `tileEntitiesName` of
// `parent` (each only when it is a non-empty list of compounds; a null
// parent has none) into a new compound and hands that to slot 7
// (convertEntities), which takes it; with nothing gathered, nothing is called.
void convertEntityLists(ChunkConverter* self, const TagCompound* parent, const char* entitiesName,
                        const char* tileEntitiesName);
// Moves the list `name` of compounds out of `from` into `to` as `newName`,
// replacing any child of that name there. Without such a list: an empty list
// when `emptyWhenMissing`, else nothing.
void moveList(TagCompound* from, TagCompound* to, const char* name, const char* newName, bool emptyWhenMissing);

} // namespace JavaLegacyHandlers
