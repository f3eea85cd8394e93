#pragma once

// Walks a Bedrock chunk (sub-chunk layers, 2D or 3D biomes, pending ticks, entities) into the output handlers.
// Handlers of the chunk converter's slots; see chunk/chunkconverter.h for the contracts.

#include <QByteArray>
#include <QtGlobal>

class BlockState;
class Chunk;
class ChunkConverter;
class TagCompound;

namespace BedrockInputHandler {

Chunk* convertInput(ChunkConverter* self);

} // namespace BedrockInputHandler
