#include "chunk/javalegacyhandlers.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace JavaLegacyHandlers {

Chunk* convertInput(ChunkConverter* self)
{
    return self->output;
}

void setBlock(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    Q_UNUSED(self)
    Q_UNUSED(block)
    Q_UNUSED(x)
    Q_UNUSED(z)
    Q_UNUSED(y)
    Q_UNUSED(layer)
}

void addScheduledTick(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time)
{
    Q_UNUSED(self)
    Q_UNUSED(block)
    Q_UNUSED(x)
    Q_UNUSED(z)
    Q_UNUSED(y)
    Q_UNUSED(time)
}

void convertEntities(ChunkConverter* self, TagCompound* entities)
{
    Q_UNUSED(self)
    delete entities;
}

} // namespace JavaLegacyHandlers
