#pragma once

#include "lua/luatypeconverter.h"

// Numbers, booleans and strings, and the two context records that travel to
// scripts as tables ("ConversionContext", "NBTFileContext"). Installs
// EDITION, FILE_TYPE and BLOCK_FORMAT.
//
// Lua to native, by the Lua type of the value:
// - string: "QString" (UTF-8), "QByteArray" (raw bytes, zero bytes kept);
// - number: the integer types take a Lua integer (a number with a
//   fractional part, or out of the 64-bit range, gives 0; the value is then
//   cut to the parameter's width), "float"/"double" take the float value;
// - boolean: "bool", and "signed char" as 0 or 1.
// Every other pairing is not handled (a string for an int, a number for a
// string).
class LuaPrimitives : public LuaTypeConverter
{
public:
    bool registerGlobals(lua_State* L) override;
    bool toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot,
                    QGenericArgument* out) override;
    bool toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out) override;
    bool pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value) override;
    bool writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property) override;
    bool toNative(lua_State* L, const QGenericReturnArgument& ret) override;

    // The same three steps for a type whose meta type id the caller already
    // knows (typeIdOf of its name): the bridge works ids out once per method
    // and property. Each answers exactly as the member above of that name.
    static bool toArgument(lua_State* L, int index, int typeId, const QByteArray& typeName, QVariant* slot,
                           QGenericArgument* out);
    static bool toReturnArgument(int typeId, const QByteArray& typeName, QVariant* storage,
                                 QGenericReturnArgument* out);
    static bool pushValue(lua_State* L, int typeId, const QVariant& value);
    // QMetaType::type of a name, remembered per thread once known.
    static int typeIdOf(const QByteArray& typeName);
};
