#pragma once

#include "lua/luatypeconverter.h"

#include <QStringList>

#include <lua.hpp>

// Base of the converters whose record travels only as a method result
// (ChunkBlockEntry, ConversionTableEntry, LookupTableEntry): they prepare the
// return storage and push the record as a fresh plain table. They accept no
// argument, property or Lua-function result. A value of another type pushes
// the record's invalid form.
template <typename Record>
class LuaEntryConverter : public LuaTypeConverter
{
public:
    explicit LuaEntryConverter(const char* typeName) : m_typeName(typeName) {}

    bool toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out) override
    {
        if (typeName != m_typeName)
            return false;
        *storage = QVariant::fromValue(Record());
        *out = QGenericReturnArgument(typeName.constData(), storage->data());
        return true;
    }

    bool pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value) override
    {
        if (typeName != m_typeName)
            return false;
        const Record r = value.userType() == qMetaTypeId<Record>() ? value.value<Record>() : Record();
        lua_newtable(L);
        pushFields(L, r);
        return true;
    }

protected:
    // Sets the record's fields on the table on the top of the stack.
    virtual void pushFields(lua_State* L, const Record& r) = 0;

    static void setString(lua_State* L, const char* key, const QByteArray& bytes)
    {
        lua_pushlstring(L, bytes.constData(), size_t(bytes.size()));
        lua_setfield(L, -2, key);
    }
    static void setInteger(lua_State* L, const char* key, qint64 v)
    {
        lua_pushinteger(L, lua_Integer(v));
        lua_setfield(L, -2, key);
    }
    static void setBoolean(lua_State* L, const char* key, bool v)
    {
        lua_pushboolean(L, v);
        lua_setfield(L, -2, key);
    }
    // A list of tags as a set: each tag a key whose value is true.
    static void setTagSet(lua_State* L, const char* key, const QStringList& tags)
    {
        lua_createtable(L, 0, tags.size());
        for (const QString& tag : tags) {
            const QByteArray utf8 = tag.toUtf8();
            lua_pushboolean(L, 1);
            lua_setfield(L, -2, utf8.constData());
        }
        lua_setfield(L, -2, key);
    }

private:
    QByteArray m_typeName;
};
