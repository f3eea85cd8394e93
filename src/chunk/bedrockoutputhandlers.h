#pragma once

// Bedrock output: sub-chunk block storages with palettes, water layer, heightmap, 2D/3D biomes, pending ticks
// and the converter script for entities.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace BedrockOutputHandlers {

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void convertEntities(ChunkConverter* self, TagCompound* entities);
void finish(ChunkConverter* self);
bool setSection(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices, int sectionY);

} // namespace BedrockOutputHandlers
