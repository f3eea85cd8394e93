#pragma once

// Walks the legacy console chunks (NBT, binary v8-11, binary v12) into the output handlers.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.
//
// Blocks go out as numeric states (cache key id * 16 + data, version the
// chunk's: the NBT chunk's Level/Version, the v8-11 header version, or 12),
// column by column (x, then z, then y). The NBT and v8-11 walks send the
// first position of each 128-block half to setBlock even when it is air; the
// v12 walk marks blocks with bit 15 waterlogged (cache key + 0x10000). Air
// (id 0, or the value 0 in v12) goes to clearBlock once per 16-block band,
// at the band's first air position: a begun section of every output reads
// air where nothing was written, so the other air positions are skipped
// (the output is the same as with a call for each of them). Arrays of
// other sizes than the layouts' give no blocks; a "Biomes" array shorter
// than the 256 columns gives no biomes. Ticks go on only with the
// conversion's tileTicks; the inhabited time (v8-12) after slot 1.
//
// Threads: runs on the converter's pool thread; no shared state.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace ConsoleInputHandlers {

Chunk* convertNbt(ChunkConverter* self);
Chunk* convertV8(ChunkConverter* self);
Chunk* convertV12(ChunkConverter* self);

} // namespace ConsoleInputHandlers
