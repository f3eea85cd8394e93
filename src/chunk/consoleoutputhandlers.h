#pragma once

// Legacy console binary output (v8-11 byte layout, v12 16-bit layout).
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.
//
// Blocks land in the output chunk's arrays at y + 64 when the depth fixer
// raises the world; heights outside 0..255, and from 128 up in the Nether,
// are dropped. Each section keeps a conversion cache keyed by the input
// state's cacheKey (the chunk's `sectionMaps`), so every distinct input
// block converts once per section.

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagByteArray;
class TagCompound;

namespace ConsoleOutputHandlers {

void setBlockV8(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlockV8(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBlockV12(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlockV12(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY);
void setInhabitedTime(ChunkConverter* self, qint64 time);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
void finishV8(ChunkConverter* self);
void finishV12(ChunkConverter* self);

// One biome byte per column, shared by every output that keeps a 256-byte
// biome array (index z * 16 + x): the box's columns get the biome's number
// when the box reaches y 0 (after the depth fixer's raise) and the biome
// table maps the id to a number 0..255. `biomes` may be null or of another
// size; nothing is written then.
void writeColumnBiomes(ChunkConverter* self, TagByteArray* biomes, const QByteArray& biomeId, int inputVersion,
                       quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
// The same for a section of biomes kept per block (the setBiomeSection
// slot): the columns take the blocks at the height that reaches y 0, each
// id looked up once.
void writeColumnBiomeSection(ChunkConverter* self, TagByteArray* biomes, const QVector<QByteArray>& ids,
                             const quint16* indices, int inputVersion, int sectionY);

} // namespace ConsoleOutputHandlers
