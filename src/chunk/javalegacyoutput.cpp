#include "chunk/javalegacyoutput.h"

#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

namespace JavaLegacyOutput {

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

void setInhabitedTime(ChunkConverter* self, qint64 time)
{
    Q_UNUSED(self)
    Q_UNUSED(time)
}

void finish(ChunkConverter* self)
{
    Q_UNUSED(self)
}

} // namespace JavaLegacyOutput
