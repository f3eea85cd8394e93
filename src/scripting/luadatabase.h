#pragma once

#include "scripting/lookuptableentry.h"
#include "scripting/luaentryconverter.h"

// Publishes LuaDatabaseAccess; pushes "LookupTableEntry" results.
class LuaDatabase : public LuaEntryConverter<LookupTableEntry>
{
public:
    LuaDatabase();

protected:
    void pushFields(lua_State* L, const LookupTableEntry& r) override;
};
