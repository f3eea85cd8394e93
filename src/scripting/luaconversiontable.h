#pragma once

#include "scripting/conversiontableentry.h"
#include "scripting/luaentryconverter.h"

// Publishes LuaConversionTableAccess; pushes "ConversionTableEntry" results.
class LuaConversionTable : public LuaEntryConverter<ConversionTableEntry>
{
public:
    LuaConversionTable();

protected:
    void pushFields(lua_State* L, const ConversionTableEntry& r) override;
};
