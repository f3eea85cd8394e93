#pragma once

#include "nbt/luaobject.h"
#include "scripting/lookuptableentry.h"

#include <QString>

// The global "Database": lookups in the process-wide block database. No
// state; any thread once the database has loaded. A failed find returns an
// invalid entry and logs nothing.
class LuaDatabaseAccess : public LuaObject
{
    Q_OBJECT
public:
    Q_INVOKABLE LuaDatabaseAccess() = default;

    // For Bedrock "blocks" with version -1, the version becomes 0 for a
    // numeric id and 20080000 otherwise.
    Q_INVOKABLE LookupTableEntry find(uchar edition, const QString& category, const QString& id,
                                      const QString& meta = QString(), int version = -1,
                                      signed char variant = -1);
};
