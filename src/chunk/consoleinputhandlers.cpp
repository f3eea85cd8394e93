#include "chunk/consoleinputhandlers.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace ConsoleInputHandlers {

Chunk* convertNbt(ChunkConverter* self)
{
    return self->output;
}

Chunk* convertV8(ChunkConverter* self)
{
    return self->output;
}

Chunk* convertV12(ChunkConverter* self)
{
    return self->output;
}

} // namespace ConsoleInputHandlers
