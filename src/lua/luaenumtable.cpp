#include "lua/luaenumtable.h"

#include <lua.hpp>

#include <cmath>
#include <limits>

namespace LuaEnumTable {

int readOnlyError(lua_State* L)
{
    return luaL_error(L, "Attempted to write to a read-only variable");
}

void create(lua_State* L, const char* name, const Entries& entries)
{
    lua_newtable(L);                                      // the global, always empty
    const QByteArray metaName = QByteArray(name) + "_MT";
    luaL_newmetatable(L, metaName.constData());
    lua_createtable(L, 0, entries.size());                // the values
    for (const auto& e : entries) {
        lua_pushnumber(L, e.second);
        lua_setfield(L, -2, e.first);
    }
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, readOnlyError);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, name);
}

int value(lua_State* L, int index, int undefined)
{
    const double d = std::trunc(lua_tonumber(L, index));
    if (!(d >= double(std::numeric_limits<qint32>::min()) && d <= double(std::numeric_limits<qint32>::max())))
        return undefined;
    return int(d);
}

} // namespace LuaEnumTable
