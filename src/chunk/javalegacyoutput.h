#pragma once

// Java Edition legacy output: one biome byte per column, the inhabited time (also used for
// DataVersion 1451-2843 output) and the finishing pass (bedrock floor and light).
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace JavaLegacyOutput {

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY);
void setInhabitedTime(ChunkConverter* self, qint64 time);
void finish(ChunkConverter* self);

} // namespace JavaLegacyOutput
