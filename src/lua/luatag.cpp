#include "lua/luatag.h"

#include "lua/luaenumtable.h"
#include "lua/luanbtparser.h"
#include "lua/luaruntime.h"
#include "nbt/tags.h"

#include <QMetaProperty>

#include <lua.hpp>

#include <cmath>
#include <limits>

namespace {

void pushTag(lua_State* L, Tag* tag)
{
    if (!tag)
        luaL_error(L, "Returned tag was null");
    LuaRuntime::pushObject(L, LuaObject::sharedOf<LuaObject>(tag));
}

} // namespace

LuaTag::LuaTag()
{
    classes = {&Tag::staticMetaObject,         &TagByte::staticMetaObject,      &TagShort::staticMetaObject,
               &TagInt::staticMetaObject,      &TagLong::staticMetaObject,      &TagFloat::staticMetaObject,
               &TagDouble::staticMetaObject,   &TagString::staticMetaObject,    &TagArray::staticMetaObject,
               &TagByteArray::staticMetaObject, &TagIntArray::staticMetaObject, &TagLongArray::staticMetaObject,
               &TagContainer::staticMetaObject, &TagCompound::staticMetaObject, &TagList::staticMetaObject,
               &LuaNBTParser::staticMetaObject};
}

bool LuaTag::registerGlobals(lua_State* L)
{
    LuaEnumTable::create(L, "TYPE",
                         {{"UNDEFINED", -1},
                          {"BYTE", 1},
                          {"SHORT", 2},
                          {"INT", 3},
                          {"LONG", 4},
                          {"FLOAT", 5},
                          {"DOUBLE", 6},
                          {"BYTE_ARRAY", 7},
                          {"STRING", 8},
                          {"LIST", 9},
                          {"COMPOUND", 10},
                          {"INT_ARRAY", 11},
                          {"LONG_ARRAY", 12}});
    return true;
}

bool LuaTag::toArgument(lua_State* L, int index, const QByteArray& typeName, QVariant* slot, QGenericArgument* out)
{
    if (typeName == "Tag*") {
        if (!LuaRuntime::isObject(L, index))
            return false;
        *slot = QVariant::fromValue<Tag*>(qobject_cast<Tag*>(LuaRuntime::toObject(L, index)));
    } else if (typeName == "Tag::Type") {
        if (lua_type(L, index) != LUA_TNUMBER)
            return false;
        *slot = QVariant::fromValue<qint32>(LuaEnumTable::value(L, index, Tag::UNDEFINED));
    } else {
        return false;
    }
    *out = QGenericArgument(typeName.constData(), slot->constData());
    return true;
}

bool LuaTag::toReturnArgument(const QByteArray& typeName, QVariant* storage, QGenericReturnArgument* out)
{
    if (typeName == "Tag*")
        *storage = QVariant::fromValue<Tag*>(nullptr);
    else if (typeName == "void*")
        *storage = QVariant::fromValue<void*>(nullptr);
    else if (typeName == "Tag::Type")
        *storage = QVariant::fromValue<Tag::Type>(Tag::UNDEFINED);
    else
        return false;
    *out = QGenericReturnArgument(typeName.constData(), storage->data());
    return true;
}

bool LuaTag::pushValue(lua_State* L, const QByteArray& typeName, const QVariant& value)
{
    if (typeName == "Tag*") {
        pushTag(L, *static_cast<Tag* const*>(value.constData()));
        return true;
    }
    if (typeName == "void*") {
        pushTag(L, static_cast<Tag*>(*static_cast<void* const*>(value.constData())));
        return true;
    }
    if (typeName == "Tag::Type") {
        lua_pushinteger(L, *static_cast<const qint32*>(value.constData()));
        return true;
    }
    return false;
}

bool LuaTag::pushProperty(lua_State* L, LuaObject* owner, const QMetaProperty& property, const QVariant& value)
{
    // The value's own type first: naming the property's type costs more
    // than the read, and most properties are of other types.
    if (value.userType() != QMetaType::VoidStar || qstrcmp(property.typeName(), "void*") != 0)
        return false;
    auto* tag = qobject_cast<Tag*>(owner);
    if (!tag)
        return false;
    // The untyped tag properties point at the owner's parent or at one of
    // its children. A pointer that is neither (lastFound after its child
    // was removed) may point at a freed tag: it counts as null.
    Tag* target = static_cast<Tag*>(*static_cast<void* const*>(value.constData()));
    bool related = target && target == static_cast<Tag*>(tag->parent);
    for (int i = 0; !related && target && i < tag->children.size(); ++i)
        related = tag->children.at(i).data() == target;
    pushTag(L, related ? target : nullptr);
    return true;
}

bool LuaTag::writeProperty(lua_State* L, LuaObject* object, const QMetaProperty& property)
{
    if (qstrcmp(property.typeName(), "Tag::Type") != 0 || lua_type(L, 3) != LUA_TNUMBER)
        return false;
    property.write(object, QVariant::fromValue<Tag::Type>(Tag::Type(LuaEnumTable::value(L, 3, Tag::UNDEFINED))));
    return true;
}

bool LuaTag::toNative(lua_State* L, const QGenericReturnArgument& ret)
{
    if (qstrcmp(ret.name(), "Tag*") != 0 || !ret.data())
        return false;
    // Anything but a tag (nil included) gives a null result.
    *static_cast<Tag**>(ret.data()) = qobject_cast<Tag*>(LuaRuntime::toObject(L, -1));
    lua_pop(L, 1);
    return true;
}
