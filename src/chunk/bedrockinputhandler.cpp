#include "chunk/bedrockinputhandler.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace BedrockInputHandler {

Chunk* convertInput(ChunkConverter* self)
{
    return self->output;
}

} // namespace BedrockInputHandler
