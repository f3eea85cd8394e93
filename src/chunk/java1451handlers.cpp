#include "chunk/java1451handlers.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace Java1451Handlers {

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

void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
{
    Q_UNUSED(self)
    Q_UNUSED(key)
    Q_UNUSED(x)
    Q_UNUSED(z)
    Q_UNUSED(y)
    Q_UNUSED(layer)
}

void setBiomes(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX, quint8 widthZ, qint16 height)
{
    Q_UNUSED(self)
    Q_UNUSED(biomeId)
    Q_UNUSED(inputVersion)
    Q_UNUSED(x)
    Q_UNUSED(z)
    Q_UNUSED(y)
    Q_UNUSED(widthX)
    Q_UNUSED(widthZ)
    Q_UNUSED(height)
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

void finish(ChunkConverter* self)
{
    Q_UNUSED(self)
}

} // namespace Java1451Handlers
