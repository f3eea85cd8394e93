#include "scripting/luaconverterworkeraccess.h"

qlonglong LuaConverterWorkerAccess::NextActorCount()
{
    qlonglong next = 0;
    if (QObject* w = worker.data())
        QMetaObject::invokeMethod(w, "nextActorCount", Qt::DirectConnection, Q_RETURN_ARG(qlonglong, next));
    return next;
}
