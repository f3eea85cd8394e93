#include "conversion/conversionmetatypes.h"

#include "conversion/area.h"
#include "conversion/areadelegator.h"
#include "conversion/errorstatus.h"

#include <QMetaType>
#include <QVector>

#include "chunk/chunk.h"

void registerConversionEngineMetaTypes()
{
    qRegisterMetaType<ErrorStatus>("ErrorStatus");
    qRegisterMetaType<AreaDelegator*>("AreaDelegator2");
    qRegisterMetaType<AreaDelegator*>("AreaDelegator*");
    qRegisterMetaType<QVector<Chunk*>>("QVector<Chunk*>");
    qRegisterMetaType<Area>("Area");
}
