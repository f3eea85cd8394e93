#pragma once

// Light of the converter's intermediate chunks: block light flooded from
// light sources and sky light from the open sky, over the chunk and its
// 3 x 3 neighbourhood (ChunkInternal::neighbours), and the small
// neighbourhood reads that the output handlers use.
//
// Coordinates of a run are relative to the centre chunk: x and z from -16 to
// 31 reach the neighbours (column floor(x / 16), floor(z / 16)); y is the
// absolute height, its section record floor(y / 16) modulo 256. Light arrays
// hold one byte (0-15) per block at y * 256 + x * 16 + z and are allocated
// zero-filled on their first write; palette indices use x * 256 + z * 16 + y.
//
// Light byte of a block (byte 6 of its tags, chunk/blocktags.h): 0
// transparent; 1-62 closed faces (bit 2a the face towards +axis a, 2a + 1
// towards -axis a; axis 0 y, 1 x, 2 z); 63 opaque; bit 7 a light source of
// the level in the low bits (with bit 6 as well: an opaque source); bit 6
// alone: diffuses sky light.
//
// Threads: a run writes the light arrays of the eight neighbours without a
// lock; the caller keeps runs whose grids overlap apart.

#include "chunk/chunkinternal.h"

#include <deque>

namespace Relight {

// One position of the flood fill.
struct LightNode
{
    qint8 x;
    qint8 z;
    qint16 y;
    quint8 level;
    quint8 lightByte; // of the block the node sits in
};

using LightQueue = std::deque<LightNode>;

// Recomputes block light and sky light of `chunk` (whose neighbours are set;
// missing ones are skipped). Light only grows: the arrays start as they are.
void relight(ChunkInternal* chunk);

// Raises the stored sky (`sky`) or block light at (x, z, y) to `level`
// (clamped to 15). True when it raised it; false when the chunk there is
// missing or the stored value is already `level` or more.
bool setLight(ChunkInternal* chunk, int x, int z, int y, int level, bool sky);

// The stored light at (x, z, y); 0 where the chunk or array is missing.
quint8 lightAt(const ChunkInternal* chunk, int x, int z, int y, bool sky);

// The light byte of the block at (x, z, y): 0 when the chunk, the section's
// palette or the index is missing, or the index is beyond the palette.
quint8 lightByteAt(const ChunkInternal* chunk, int x, int z, int y);

// Runs the flood fill until `queue` is empty.
void spread(ChunkInternal* chunk, LightQueue& queue, bool sky);

// Sets every entry of both column maps, and topY, to `value`.
void fillHeights(ChunkInternal* chunk, qint16 value);

// `out` (256 bytes, index x * 16 + z): 1 where the column one step north
// (z - 1; for z = 0 the last row of the neighbour at dz = -1) has a greater
// mapHeights value, 2 where it has a smaller one, 0 where equal or missing.
void compareNorthHeights(const ChunkInternal* chunk, quint8* out);

// Copies the 27 blocks around local (x, z, y) into `out` at index
// (dx + 1) * 9 + (dz + 1) * 3 + (dy + 1) after zeroing it; missing blocks
// stay 0. Nothing but the zeroing when x or z is outside 0-15 or y outside
// -1024 to 1023. Only the positions whose bit is set in `positions` are
// read (bit i for index i); the others stay 0 too.
constexpr quint32 kAllNeighbours = (quint32(1) << 27) - 1;
void gatherNeighbourhood(const ChunkInternal* chunk, InternalBlock* out, int x, int z, int y,
                         quint32 positions = kAllNeighbours);

} // namespace Relight
