#pragma once

// The intermediate chunk of the prepare stage: light-relevant flags of every converted block and the column heights.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace InternalOutputHandlers {

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void finish(ChunkConverter* self);
bool setSection(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices, int sectionY);

} // namespace InternalOutputHandlers
