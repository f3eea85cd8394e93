#pragma once

// Java Edition chunks of DataVersion 2844 and later: block and biome palettes per section, heightmaps
// relative to the lowest section, block and fluid ticks apart.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace Java2844Handlers {

Chunk* convertInput(ChunkConverter* self);
void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void setInhabitedTime(ChunkConverter* self, qint64 time);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void convertEntities(ChunkConverter* self, TagCompound* entities);
void finish(ChunkConverter* self);

} // namespace Java2844Handlers
