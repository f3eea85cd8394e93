#pragma once

#include "lua/luatypeconverter.h"

// Installs EXTENSION_TYPE (NBT_EDITOR_STYLE 0); handles no type.
class LuaExtensions : public LuaTypeConverter
{
public:
    bool registerGlobals(lua_State* L) override;
};
