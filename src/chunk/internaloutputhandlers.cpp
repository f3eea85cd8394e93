#include "chunk/internaloutputhandlers.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace InternalOutputHandlers {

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

void finish(ChunkConverter* self)
{
    Q_UNUSED(self)
}

} // namespace InternalOutputHandlers
