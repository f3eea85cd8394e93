#pragma once

// The top-down map chunk: converted states per section, biome tints, heights and relief shading.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.
//
// Blocks and tints are kept for y -2032..2030. A palette entry is the
// palette's own copy of a converted state; the input's waterlogged mark
// travels as the copy's `waterlogged` byte (a waterlogged copy also carries
// water as its first extra layer, which is what the map draws), never as a
// property. Equal copies share an entry. Heights and shading come from the
// intermediate chunk (`prepared`) only; without it they stay 0.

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
