#include "lua/luatypeconverter.h"

#include "lua/conversioncontext.h"
#include "lua/jsonvalue.h"
#include "lua/luaextensions.h"
#include "lua/luajson.h"
#include "lua/luaprimitives.h"
#include "lua/luatag.h"
#include "lua/nbtfilecontext.h"
#include "nbt/tags.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

LuaTypeConverter::~LuaTypeConverter() = default;

namespace {

struct Registry
{
    QMutex mutex;
    QMap<int, LuaTypeConverter*> byPosition;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

QList<LuaTypeConverter*> LuaTypeConverter::converters()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.byPosition.values();
}

void LuaTypeConverter::addConverter(int position, LuaTypeConverter* converter)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (!r.byPosition.contains(position))
        r.byPosition.insert(position, converter);
}

void LuaTypeConverter::ensureCoreConverters()
{
    static const bool done = [] {
        qRegisterMetaType<Tag*>("Tag*");
        qRegisterMetaType<Tag::Type>("Tag::Type");
        qRegisterMetaType<JSONValue*>("JSONValue*");
        qRegisterMetaType<JSONValue::Type>("JSONValue::Type");
        qRegisterMetaType<NBTFileContext>("NBTFileContext");
        qRegisterMetaType<ConversionContext>("ConversionContext");

        static LuaPrimitives primitives;
        static LuaTag tag;
        static LuaJSON json;
        static LuaExtensions extensions;
        addConverter(1, &primitives);
        addConverter(2, &tag);
        addConverter(3, &json);
        addConverter(7, &extensions);
        return true;
    }();
    Q_UNUSED(done);
}
