#pragma once

#include "nbt/luaobject.h"

#include <QPointer>

// The global "ConverterWorker": the conversion's actor counter. `worker` is
// the conversion driver (not owned; may be null), reached through its
// invokable `qlonglong nextActorCount()`, which the driver guards with its
// own lock, so every thread's context may call it.
class LuaConverterWorkerAccess : public LuaObject
{
    Q_OBJECT
public:
    LuaConverterWorkerAccess() = default;

    // The worker's next actor number; 0 without a worker.
    Q_INVOKABLE qlonglong NextActorCount();

    QPointer<QObject> worker;
};
