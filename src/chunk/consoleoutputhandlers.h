#pragma once

// Legacy console binary output (v8-11 byte layout, v12 16-bit layout).
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace ConsoleOutputHandlers {

void setBlockV8(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlockV8(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBlockV12(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlockV12(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void setInhabitedTime(ChunkConverter* self, qint64 time);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void finishV8(ChunkConverter* self);
void finishV12(ChunkConverter* self);

} // namespace ConsoleOutputHandlers
