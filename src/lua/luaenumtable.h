#pragma once

// Read-only global tables of named numbers (EDITION, TYPE, ...).
//
// Each is an empty global table whose metatable "<NAME>_MT" answers reads
// from a table of the values and refuses every write with the Lua error
// "Attempted to write to a read-only variable". The values are Lua floats.

#include <QByteArray>
#include <QPair>
#include <QVector>

struct lua_State;

namespace LuaEnumTable {

using Entries = QVector<QPair<const char*, double>>;

// Creates the global `name`. REQUIRES: a state with room for a few slots.
void create(lua_State* L, const char* name, const Entries& entries);

// The lua_CFunction that raises "Attempted to write to a read-only variable".
int readOnlyError(lua_State* L);

// The number at `index` as a 32-bit enum value, truncated toward zero; a
// value that no 32-bit integer holds gives `undefined`.
int value(lua_State* L, int index, int undefined);

} // namespace LuaEnumTable
