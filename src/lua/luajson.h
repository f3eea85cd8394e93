#pragma once

#include "lua/luatypeconverter.h"

// JSON values: publishes JSONValue; handles "JSONValue*" and
// "JSONValue::Type" like LuaTag handles tags. Installs JSON_TYPE.
class LuaJSON : public LuaTypeConverter
{
public:
    LuaJSON();

    bool registerGlobals(lua_State* L) override;
    bool toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot,
                    QGenericArgument* out) override;
    bool toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out) override;
    bool pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value) override;
    bool writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property) override;
    bool toNative(lua_State* L, const QGenericReturnArgument& ret) override;
};
