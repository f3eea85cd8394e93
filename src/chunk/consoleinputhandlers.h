#pragma once

// Walks the legacy console chunks (NBT, binary v8-11, binary v12) into the output handlers.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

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
