#pragma once

// The top-down map chunk: converted states per section, biome tints, heights and relief shading.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace RenderOutputHandlers {

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void finish(ChunkConverter* self);

} // namespace RenderOutputHandlers
