#pragma once

#include "lua/luatypeconverter.h"

// NBT tags: publishes every tag class and LuaNBTParser; handles "Tag*",
// "Tag::Type" and "void*" (a tag behind an untyped pointer: the properties
// parentTag and lastFound). Installs TYPE.
//
// A "Tag*" argument must be a bridge object: a tag passes as itself, a
// bridge object of another class as null, and any other value (nil, a
// foreign userdata) is not handled. Pushing a null tag raises "Returned tag
// was null".
class LuaTag : public LuaTypeConverter
{
public:
    LuaTag();

    bool registerGlobals(lua_State* L) override;
    bool toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot,
                    QGenericArgument* out) override;
    bool toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out) override;
    bool pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value) override;
    bool pushProperty(lua_State* L, LuaObject* owner, const QMetaProperty& property,
                      const QVariant& value) override;
    bool writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property) override;
    bool toNative(lua_State* L, const QGenericReturnArgument& ret) override;
};
