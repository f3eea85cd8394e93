#include "scripting/luaconversiontable.h"

#include "scripting/luaconversiontableaccess.h"

LuaConversionTable::LuaConversionTable() : LuaEntryConverter("ConversionTableEntry")
{
    classes = {&LuaConversionTableAccess::staticMetaObject};
}

void LuaConversionTable::pushFields(lua_State* L, const ConversionTableEntry& r)
{
    setBoolean(L, "valid", r.valid);
    setString(L, "id", r.id.toUtf8());
    setString(L, "meta", r.meta.toUtf8());
    setString(L, "name", r.name.toUtf8());
    setInteger(L, "version", r.version);
    setTagSet(L, "tags", r.tags);
    setInteger(L, "blockFormat", r.blockFormat);
}
