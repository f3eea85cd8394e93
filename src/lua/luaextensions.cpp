#include "lua/luaextensions.h"

#include "lua/luaenumtable.h"

bool LuaExtensions::registerGlobals(lua_State* L)
{
    LuaEnumTable::create(L, "EXTENSION_TYPE", {{"NBT_EDITOR_STYLE", 0}});
    return true;
}
