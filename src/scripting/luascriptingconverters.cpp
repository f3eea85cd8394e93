#include "scripting/luascriptingconverters.h"

#include "scripting/luatypeconverter.h"

void registerScriptingConverters()
{
    static const bool done = [] {
        LuaTypeConverter::ensureCoreConverters();
        return true;
    }();
    Q_UNUSED(done);
}
