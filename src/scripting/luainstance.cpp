#include "scripting/luainstance.h"

#include "scripting/luaconverterworkeraccess.h"

LuaInstance::LuaInstance()
{
    classes = {&LuaConverterWorkerAccess::staticMetaObject};
}
