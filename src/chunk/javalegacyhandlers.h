#pragma once

// Java Edition chunks before DataVersion 1451: the input walk, the numeric block writer, ticks, and the
// entity handler that runs the converter script for the legacy Java and the console binary outputs.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace JavaLegacyHandlers {

Chunk* convertInput(ChunkConverter* self);
void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void convertEntities(ChunkConverter* self, TagCompound* entities);

} // namespace JavaLegacyHandlers
