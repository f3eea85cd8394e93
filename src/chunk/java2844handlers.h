#pragma once

// Java Edition chunks of DataVersion 2844 and later: block and biome palettes per section, heightmaps
// relative to the lowest section, block and fluid ticks apart.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include "chunk/conversioncache.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace Java2844Handlers {

Chunk* convertInput(ChunkConverter* self);
// y -2032 to 2030; layer 0 only.
void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
// Boxes on the 4-block grid only; the name the biome table gives (numbers are
// legacy ids and are not written).
void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
// Slot 10: reads only the corner block of each cell.
void setBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int inputVersion,
                     int sectionY);
void setInhabitedTime(ChunkConverter* self, qint64 time);
void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
// "TileEntities" and "Entities" of the script's result become the root's
// "block_entities" and "entities".
void convertEntities(ChunkConverter* self, TagCompound* entities);
// Default biomes, packed biome cells and air palettes of the used sections;
// drops sections nothing was converted into; "yPos" = min(0, lowest used
// section); heightmaps packed relative to it.
void finish(ChunkConverter* self);

// Shared with the DataVersion 1451 family.

// The palette position (in an output section of named states) of `block`
// converted through the block table: cached per input cacheKey; a block the
// table does not know, or knows in another block format, becomes air; the
// input's waterlogged mark adds "waterlogged=true" or flips the property to
// "false"; states with neighbour rules are resolved from the prepared chunk
// around (x, z, y) at every position and never cached.
quint16 placeBlock(ChunkConverter* self, const BlockState* block, QVector<BlockState>& palette, quint16* indices,
                   quint16& airIndex, ConversionCache& cache, int x, int z, int y);
// Raises the four column maps (index x * 16 + z; order of
// ChunkJavaV2844::HeightMapKind) at (x, z) to y + 1 as `state` asks.
void raiseHeights(qint16 (*heightMaps)[256], const BlockState& state, int x, int z, int y);
// Feeds one decoded section (palette, 4096 indices at x * 256 + z * 16 + y;
// indices may be null with a lone entry) to slots 2 and 3: a lone non-air
// entry everywhere, a lone air entry not at all, otherwise each position
// whose index lies in the palette. An output with a setSection slot gets the
// whole section there first.
void walkSection(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices, int sectionY);
// Water and lava, still or flowing: the names that go to the fluid ticks.
bool isFluidName(const QByteArray& fullName);

} // namespace Java2844Handlers
