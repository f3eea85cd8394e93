#include "scripting/luadatabase.h"

#include "scripting/luadatabaseaccess.h"

LuaDatabase::LuaDatabase() : LuaEntryConverter("LookupTableEntry")
{
    classes = {&LuaDatabaseAccess::staticMetaObject};
}

void LuaDatabase::pushFields(lua_State* L, const LookupTableEntry& r)
{
    setBoolean(L, "valid", r.valid);
    setString(L, "name", r.name.toUtf8());
    setTagSet(L, "tags", r.tags);
    setInteger(L, "blockFormat", r.blockFormat);
    setInteger(L, "icon", r.icon);
}
