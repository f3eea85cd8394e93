#pragma once

#include "scripting/luatypeconverter.h"

// Publishes LuaConverterWorkerAccess; handles no type.
class LuaInstance : public LuaTypeConverter
{
public:
    LuaInstance();
};
