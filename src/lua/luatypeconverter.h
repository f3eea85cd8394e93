#pragma once

// The converters that carry values between Lua and native code.
//
// The bridge (LuaRuntime) knows no concrete type: for every value it asks the
// converters of the process-wide list, in list order, and the first that
// answers "handled" does the work. Each converter also names the Lua-visible
// classes it publishes and installs its global enum tables in every new
// Lua state.
//
// List positions (the order of every lookup):
//   1 LuaPrimitives, 2 LuaTag, 3 LuaJSON, 4 LuaConversionTable, 5 LuaChunk,
//   6 LuaDatabase, 7 LuaExtensions, 8 LuaInstance.
// The core converters (1, 2, 3, 7) join the list when the first runtime is
// made; the converters of the conversion engine's access objects join it
// through registerScriptingConverters() (scripting/luascriptingconverters.h).
// A runtime takes a snapshot of the list when it is made.
//
// Thread safety: the list may be read and extended from any thread. A
// converter holds no state of its own and may be used by every runtime at once.

#include <QByteArray>
#include <QGenericArgument>
#include <QList>
#include <QVariant>

struct lua_State;
class LuaObject;
class QMetaProperty;

class LuaTypeConverter
{
public:
    LuaTypeConverter() = default;
    virtual ~LuaTypeConverter();
    LuaTypeConverter(const LuaTypeConverter&) = delete;
    LuaTypeConverter& operator=(const LuaTypeConverter&) = delete;

    // Installs the converter's globals (enum tables) in a new state.
    virtual bool registerGlobals(lua_State* L) { return false; }

    // Reads the Lua value at `index` as a method parameter of `typeName`
    // into *slot and points *out at the slot's data. The slot outlives the
    // invocation. May raise a Lua error.
    virtual bool toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot,
                            QGenericArgument* out)
    {
        return false;
    }

    // Prepares *storage for a method result of `typeName` and points *out at
    // its data.
    virtual bool toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out)
    {
        return false;
    }

    // Pushes one native value of `typeName` (held by `value`). Pushes nothing
    // when it returns false. May raise a Lua error (a null object).
    virtual bool pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value) { return false; }

    // Pushes the value of property `property` read from `owner`. The default
    // declines, and the bridge then uses pushValue; a converter overrides it
    // where a property's value needs checking against its owner.
    virtual bool pushProperty(lua_State* L, LuaObject* owner, const QMetaProperty& property,
                              const QVariant& value)
    {
        return false;
    }

    // Writes `property` of `object` from the Lua value at stack index 3.
    virtual bool writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property) { return false; }

    // Converts the value on the top of the stack into the storage of `ret`
    // (a result of a Lua function) and pops it. Pops nothing when it
    // returns false.
    virtual bool toNative(lua_State* L, const QGenericReturnArgument& ret) { return false; }

    // Classes this converter publishes, registered in every new runtime.
    QList<const QMetaObject*> classes;

    // The process-wide list in lookup order (a snapshot).
    static QList<LuaTypeConverter*> converters();
    // Puts `converter` at list position `position` (see above); a position
    // that is taken already keeps its converter. The converter lives for the
    // rest of the process.
    static void addConverter(int position, LuaTypeConverter* converter);
    // Adds the core converters and registers the meta types they handle.
    // Safe to call repeatedly and from several threads.
    static void ensureCoreConverters();
};
