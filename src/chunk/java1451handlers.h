#pragma once

// Java Edition chunks of DataVersion 1451-2843: named states in per-section palettes.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace Java1451Handlers {

Chunk* convertInput(ChunkConverter* self);
void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
// Slot 10: reads only the blocks that decide a column or a cell.
void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void finish(ChunkConverter* self);

} // namespace Java1451Handlers
