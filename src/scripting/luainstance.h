#pragma once

#include "lua/luatypeconverter.h"

// Publishes LuaConverterWorkerAccess; handles no type.
class LuaInstance : public LuaTypeConverter
{
public:
    LuaInstance();
};
