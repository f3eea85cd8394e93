#include "lua/luajson.h"

#include "lua/jsonvalue.h"
#include "lua/luaenumtable.h"
#include "lua/luaruntime.h"

#include <QMetaProperty>

#include <lua.hpp>

LuaJSON::LuaJSON()
{
    classes = {&JSONValue::staticMetaObject};
}

bool LuaJSON::registerGlobals(lua_State* L)
{
    LuaEnumTable::create(L, "JSON_TYPE",
                         {{"NIL", 0}, {"BOOL", 1}, {"DOUBLE", 2}, {"STRING", 3}, {"ARRAY", 4}, {"OBJECT", 5},
                          {"UNDEFINED", 6}});
    return true;
}

bool LuaJSON::toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot, QGenericArgument* out)
{
    if (typeName == "JSONValue*") {
        if (!LuaRuntime::isObject(L, index))
            return false;
        *slot = QVariant::fromValue<JSONValue*>(qobject_cast<JSONValue*>(LuaRuntime::toObject(L, index)));
    } else if (typeName == "JSONValue::Type") {
        if (lua_type(L, index) != LUA_TNUMBER)
            return false;
        *slot = QVariant::fromValue<qint32>(LuaEnumTable::value(L, index, JSONValue::UNDEFINED));
    } else {
        return false;
    }
    *out = QGenericArgument(typeName.constData(), slot->constData());
    return true;
}

bool LuaJSON::toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out)
{
    if (typeName == "JSONValue*")
        *storage = QVariant::fromValue<JSONValue*>(nullptr);
    else if (typeName == "JSONValue::Type")
        *storage = QVariant::fromValue<JSONValue::Type>(JSONValue::UNDEFINED);
    else
        return false;
    *out = QGenericReturnArgument(typeName.constData(), storage->data());
    return true;
}

bool LuaJSON::pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value)
{
    if (typeName == "JSONValue*") {
        JSONValue* json = *static_cast<JSONValue* const*>(value.constData());
        if (!json)
            luaL_error(L, "Returned JSONValue was null");
        LuaRuntime::pushObject(L, LuaObject::sharedOf<LuaObject>(json));
        return true;
    }
    if (typeName == "JSONValue::Type") {
        lua_pushinteger(L, *static_cast<const qint32*>(value.constData()));
        return true;
    }
    return false;
}

bool LuaJSON::writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property)
{
    if (qstrcmp(property.typeName(), "JSONValue::Type") != 0 || lua_type(L, 3) != LUA_TNUMBER)
        return false;
    property.write(object, QVariant::fromValue<JSONValue::Type>(JSONValue::Type(LuaEnumTable::value(L, 3, JSONValue::UNDEFINED))));
    return true;
}

bool LuaJSON::toNative(lua_State* L, const QGenericReturnArgument& ret)
{
    if (qstrcmp(ret.name(), "JSONValue*") != 0 || !ret.data())
        return false;
    *static_cast<JSONValue**>(ret.data()) = qobject_cast<JSONValue*>(LuaRuntime::toObject(L, -1));
    lua_pop(L, 1);
    return true;
}
