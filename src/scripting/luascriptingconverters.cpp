#include "scripting/luascriptingconverters.h"

#include "scripting/convertercontext.h"
#include "scripting/luachunk.h"
#include "scripting/luaconversiontable.h"
#include "scripting/luadatabase.h"
#include "scripting/luainstance.h"

void registerScriptingConverters()
{
    static const bool done = [] {
        LuaTypeConverter::ensureCoreConverters();
        qRegisterMetaType<ChunkBlockEntry>("ChunkBlockEntry");
        qRegisterMetaType<ConversionTableEntry>("ConversionTableEntry");
        qRegisterMetaType<LookupTableEntry>("LookupTableEntry");
        static LuaConversionTable conversionTable;
        static LuaChunk chunk;
        static LuaDatabase database;
        static LuaInstance instance;
        LuaTypeConverter::addConverter(4, &conversionTable);
        LuaTypeConverter::addConverter(5, &chunk);
        LuaTypeConverter::addConverter(6, &database);
        LuaTypeConverter::addConverter(8, &instance);
        LuaScriptHost::setFactory(&ConverterContext::createStarted);
        return true;
    }();
    Q_UNUSED(done);
}
