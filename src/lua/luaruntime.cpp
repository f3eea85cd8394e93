#include "lua/luaruntime.h"

#include "lua/luaenumtable.h"
#include "lua/luaprimitives.h"
#include "lua/luatypeconverter.h"
#include "nbt/luaobject.h"
#include "services/findentry.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>

#include <lua.hpp>

#include <limits>
#include <new>
#include <type_traits>

namespace {

// The payload of every bridge userdata. The magic word and the metatable
// mark tell bridge objects from other userdata (io.stdout, for instance)
// before anything is cast.
struct ObjectBox
{
    quint64 magic;
    QSharedPointer<LuaObject> object;
};
constexpr quint64 kBoxMagic = 0x564f584c4c554121ull;

// Registry keys (their addresses are unique).
char kBridgeMark;     // field set in every bridge metatable
char kMethodClosuresKey; // registry table: method name -> its call closure
char kBasePathKey;    // string: base folder of the restricted `require`
char kLoadedKey;      // table: modules loaded by the restricted `require`

constexpr int kMaxArguments = 10;

// Lua instructions between two looks at the clock of a restricted runtime.
constexpr int kBudgetInterval = 4096;

// The runtime of a state: every state the bridge functions run in is made
// by a LuaRuntime, which sets it there at once; coroutines start with a
// copy of it. Never null in a bridge function.
LuaRuntime* runtimeOf(lua_State* L)
{
    return *static_cast<LuaRuntime**>(lua_getextraspace(L));
}

const QMetaObject* metaObjectUpvalue(lua_State* L)
{
    if (lua_type(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return static_cast<const QMetaObject*>(lua_touserdata(L, lua_upvalueindex(1)));
}

QByteArray metaName(const char* className)
{
    return QByteArray(className) + "_MT";
}

// Text of the error object on the top of the stack, without calling into
// Lua (a __tostring could raise again).
QString errorText(lua_State* L)
{
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        return QString::fromUtf8(s, int(len));
    }
    return QStringLiteral("(error object is a %1 value)").arg(QString::fromLatin1(luaL_typename(L, -1)));
}

// ---- arguments --------------------------------------------------------------

struct ArgumentSlots
{
    // The value slot of argument i, made on first use: most calls take one
    // or two arguments of the ten an invocation passes.
    QVariant* value(int i)
    {
        while (made <= i)
            new (&storage[made++]) QVariant();
        return std::launder(reinterpret_cast<QVariant*>(&storage[i]));
    }
    ArgumentSlots() = default;
    ArgumentSlots(const ArgumentSlots&) = delete;
    ArgumentSlots& operator=(const ArgumentSlots&) = delete;
    ~ArgumentSlots()
    {
        for (int i = 0; i < made; ++i)
            std::launder(reinterpret_cast<QVariant*>(&storage[i]))->~QVariant();
    }

    QGenericArgument args[kMaxArguments];

private:
    std::aligned_storage_t<sizeof(QVariant), alignof(QVariant)> storage[kMaxArguments];
    int made = 0;
};

// Converts the Lua values at firstIndex.. for the parameter types `types`.
// Raises "<what> '<name>' failed to invoke due to an unrecognized lua
// argument type." (the text is made only then: calls are many).
void convertArguments(lua_State* L, const QList<LuaTypeConverter*>& converters, const QList<QByteArray>& types,
                      int firstIndex, ArgumentSlots& argSlots, const char* what, const char* name,
                      const QVector<int>* typeIds = nullptr)
{
    for (int i = 0; i < types.size() && i < kMaxArguments; ++i) {
        bool handled = false;
        int from = 0;
        // The ids known: the first converter (the primitives, see
        // LuaRuntime::MethodPlan) answers without looking the name up.
        if (typeIds && typeIds->at(i) != QMetaType::UnknownType) {
            handled = LuaPrimitives::toArgument(L, firstIndex + i, typeIds->at(i), types.at(i), argSlots.value(i),
                                                &argSlots.args[i]);
            from = 1;
        }
        for (int c = from; !handled && c < converters.size(); ++c)
            handled = converters.at(c)->toArgument(L, firstIndex + i, types.at(i), argSlots.value(i), &argSlots.args[i]);
        if (!handled)
            luaL_error(L, "%s '%s' failed to invoke due to an unrecognized lua argument type.", what, name);
    }
}

bool pushWithConverters(lua_State* L, const QList<LuaTypeConverter*>& converters, const QByteArray& typeName,
                        const QVariant& value, int knownTypeId = QMetaType::UnknownType)
{
    int from = 0;
    // A known id: the first converter (the primitives) answers without
    // looking the name up.
    if (knownTypeId != QMetaType::UnknownType) {
        if (LuaPrimitives::pushValue(L, knownTypeId, value))
            return true;
        from = 1;
    }
    for (int c = from; c < converters.size(); ++c) {
        if (converters.at(c)->pushValue(L, typeName, value))
            return true;
    }
    return false;
}

// ---- member lookup ---------------------------------------------------------------

// The members a class itself declares, by name, in declaration order. Built
// once per class and thread (meta-objects live as long as the process), so
// dispatch costs hash lookups instead of a walk over every method.
struct ClassMembers
{
    QHash<QByteArray, int> firstMethod;           // name -> first method of that name
    QHash<QByteArray, QVector<int>> methodByCount; // name -> first method per parameter count 0..10
    QHash<QByteArray, int> property;              // name -> property
    QVector<QList<QByteArray>> constructorTypes;  // constructor index -> its parameter types
};

const ClassMembers& membersOf(const QMetaObject* mo)
{
    thread_local QHash<const QMetaObject*, ClassMembers> cache;
    auto it = cache.constFind(mo);
    if (it != cache.constEnd())
        return it.value();
    ClassMembers m;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod method = mo->method(i);
        const QByteArray name = method.name();
        if (!m.firstMethod.contains(name))
            m.firstMethod.insert(name, i);
        QVector<int>& byCount = m.methodByCount[name];
        if (byCount.isEmpty())
            byCount.fill(-1, kMaxArguments + 1);
        const int count = method.parameterCount();
        if (count <= kMaxArguments && byCount.at(count) < 0)
            byCount[count] = i;
    }
    for (int i = 0; i < mo->constructorCount(); ++i)
        m.constructorTypes.append(mo->constructor(i).parameterTypes());
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QByteArray name = mo->property(i).name();
        if (!m.property.contains(name))
            m.property.insert(name, i);
    }
    return cache.insert(mo, m).value();
}

int ownMethod(const QMetaObject* mo, const QByteArray& name)
{
    return membersOf(mo).firstMethod.value(name, -1);
}

int ownMethod(const QMetaObject* mo, const QByteArray& name, int count)
{
    const ClassMembers& m = membersOf(mo);
    const auto it = m.methodByCount.constFind(name);
    if (it == m.methodByCount.constEnd() || count < 0 || count > kMaxArguments)
        return -1;
    return it.value().at(count);
}

int ownProperty(const QMetaObject* mo, const QByteArray& name)
{
    return membersOf(mo).property.value(name, -1);
}

// ---- bridge functions --------------------------------------------------------

int constructObject(lua_State* L)
{
    const QMetaObject* mo = metaObjectUpvalue(L);
    if (!mo)
        return luaL_error(L, "Object could not be created because no userdata was found on the upvalue stack 1");
    LuaRuntime* runtime = runtimeOf(L);
    const int n = lua_gettop(L);

    int ctorIndex = -1;
    for (int i = 0; i < mo->constructorCount(); ++i) {
        if (mo->constructor(i).parameterCount() == n) {
            ctorIndex = i;
            break;
        }
    }
    if (ctorIndex < 0 || n > kMaxArguments)
        return luaL_error(L, "No valid constructor was found for object '%s'", mo->className());

    const QList<QByteArray>& types = membersOf(mo).constructorTypes.at(ctorIndex);
    ArgumentSlots argSlots;
    convertArguments(L, runtime->typeConverters(), types, 1, argSlots, "Constructor of", mo->className());

    // Where every argument carries the type name of the constructor found
    // above (as the converters name what they are asked for), that
    // constructor is the one newInstance would find by that signature: it
    // is called directly, without building and looking the signature up.
    bool sameTypes = true;
    for (int i = 0; i < types.size() && i < kMaxArguments && sameTypes; ++i)
        sameTypes = qstrcmp(argSlots.args[i].name(), types.at(i).constData()) == 0;
    QObject* made = nullptr;
    if (sameTypes) {
        void* param[kMaxArguments + 1] = {&made};
        for (int i = 0; i < kMaxArguments; ++i)
            param[i + 1] = argSlots.args[i].data();
        if (mo->static_metacall(QMetaObject::CreateInstance, ctorIndex, param) >= 0)
            made = nullptr;
    } else {
        made = mo->newInstance(argSlots.args[0], argSlots.args[1], argSlots.args[2], argSlots.args[3], argSlots.args[4],
                               argSlots.args[5], argSlots.args[6], argSlots.args[7], argSlots.args[8], argSlots.args[9]);
    }
    auto* object = qobject_cast<LuaObject*>(made);
    if (!object) {
        delete made;
        return luaL_error(L, "No valid constructor was found for object '%s'", mo->className());
    }
    LuaRuntime::pushObject(L, QSharedPointer<LuaObject>(object));
    return 1;
}

int releaseObject(lua_State* L)
{
    if (!LuaRuntime::isObject(L, -1))
        return luaL_error(L, "Object could not be destroyed because no userdata was found on the stack");
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, -1));
    box->object.reset();
    return 0;
}

} // namespace

// What a call of one method needs besides its arguments, worked out once
// per method and runtime: the closures keep a pointer to it, so a call
// looks up no names.
//
// Where the runtime's first converter is the primitives' (as the list's
// order has it), the plan also keeps the meta type id of each type, which
// that converter would look up by name at every call; an id still unknown
// (a type not registered yet) is looked up by name as before.
struct LuaRuntime::MethodPlan
{
    QMetaMethod method;
    QList<QByteArray> types; // parameter types
    QByteArray returnType;   // over the meta-object's own text
    bool isVoid = true;
    bool writes = false;     // tagged L_WR
    bool knownIds = false;   // the ids below are filled in
    QVector<int> typeIds;    // of `types`
    int returnTypeId = QMetaType::UnknownType;
};

// The same for reading one property.
struct LuaRuntime::PropertyPlan
{
    QMetaProperty property;
    QByteArray typeName; // over the meta-object's own text
    int typeId = QMetaType::UnknownType; // when the primitives come first
};

bool LuaRuntime::primitivesFirst() const
{
    return !converters.isEmpty() && dynamic_cast<LuaPrimitives*>(converters.first()) != nullptr;
}

namespace {

// The plan of (mo, index) in `plans`, made by make(plan) the first time.
template <typename Plan, typename Make>
const Plan* planOf(QHash<QPair<const QMetaObject*, int>, std::shared_ptr<Plan>>& plans, const QMetaObject* mo,
                   int index, Make make)
{
    const QPair<const QMetaObject*, int> key(mo, index);
    auto it = plans.find(key);
    if (it == plans.end()) {
        auto plan = std::make_shared<Plan>();
        make(plan.get());
        it = plans.insert(key, plan);
    }
    return it.value().get();
}

// A byte array over text of a meta-object, which lives as long as the process.
QByteArray metaText(const char* text)
{
    return QByteArray::fromRawData(text, int(qstrlen(text)));
}

} // namespace

const LuaRuntime::PropertyPlan* LuaRuntime::propertyPlan(const QMetaObject* mo, int propertyIndex)
{
    return planOf(propertyPlans, mo, propertyIndex, [&](PropertyPlan* plan) {
        plan->property = mo->property(propertyIndex);
        plan->typeName = metaText(plan->property.typeName());
        if (primitivesFirst())
            plan->typeId = LuaPrimitives::typeIdOf(plan->typeName);
    });
}

const LuaRuntime::MethodPlan* LuaRuntime::methodPlan(const QMetaObject* mo, int methodIndex)
{
    return planOf(methodPlans, mo, methodIndex, [&](MethodPlan* plan) {
        plan->method = mo->method(methodIndex);
        plan->types = plan->method.parameterTypes();
        plan->returnType = metaText(plan->method.typeName());
        plan->isVoid = plan->returnType == "void";
        plan->writes = qstrcmp(plan->method.tag(), "L_WR") == 0;
        plan->knownIds = primitivesFirst();
        if (plan->knownIds) {
            for (const QByteArray& type : qAsConst(plan->types))
                plan->typeIds.append(LuaPrimitives::typeIdOf(type));
            plan->returnTypeId = plan->isVoid ? int(QMetaType::UnknownType) : LuaPrimitives::typeIdOf(plan->returnType);
        }
    });
}

namespace {

// The call closure made by indexing: upvalue 1 is the method name.
int callMethod(lua_State* L)
{
    if (lua_type(L, lua_upvalueindex(1)) != LUA_TSTRING)
        return luaL_error(L, "Method could not be invoked on object because no string was found on the upvalue stack");
    // The upvalue holds the name for the whole call: no copy.
    size_t nameLength = 0;
    const char* nameText = lua_tolstring(L, lua_upvalueindex(1), &nameLength);
    LuaObject* object = LuaRuntime::toObject(L, 1);
    if (!object)
        return luaL_error(L, "Method '%s' could not be invoked on object because no object was found on the stack",
                          nameText);
    const int count = lua_gettop(L) - 1;
    if (count > kMaxArguments)
        return luaL_error(L, "Method '%s' could not be invoked because more than '10' arguments were set in the script",
                          nameText);

    // Upvalue 2 (when present) keeps the method found per class and
    // argument count: meta-object -> {count -> its plan (light userdata)}.
    const QMetaObject* mo = object->metaObject();
    LuaRuntime* runtime = runtimeOf(L);
    const bool cached = lua_type(L, lua_upvalueindex(2)) == LUA_TTABLE;
    const LuaRuntime::MethodPlan* plan = nullptr;
    if (cached) {
        if (lua_rawgetp(L, lua_upvalueindex(2), mo) == LUA_TTABLE) {
            if (lua_rawgeti(L, -1, count) == LUA_TLIGHTUSERDATA)
                plan = static_cast<const LuaRuntime::MethodPlan*>(lua_touserdata(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (!plan) {
        const int found = ownMethod(mo, QByteArray(nameText, int(nameLength)), count);
        if (found < 0)
            return luaL_error(L, "Method '%s' could not be invoked because '%s' with '%d' arguments could not be found",
                              nameText, nameText, count);
        plan = runtime->methodPlan(mo, found);
        if (cached) {
            if (lua_rawgetp(L, lua_upvalueindex(2), mo) != LUA_TTABLE) {
                lua_pop(L, 1);
                lua_newtable(L);
                lua_pushvalue(L, -1);
                lua_rawsetp(L, lua_upvalueindex(2), mo);
            }
            lua_pushlightuserdata(L, const_cast<LuaRuntime::MethodPlan*>(plan));
            lua_rawseti(L, -2, count);
            lua_pop(L, 1);
        }
    }
    const QMetaMethod& method = plan->method;

    // A read-only runtime refuses changing methods here too: the closure of
    // a harmless method of one class could otherwise be applied to an
    // object of another class whose method of that name changes it.
    if (runtime->isReadOnly() && plan->writes)
        return luaL_error(L, "Attempted to call '%s' for read-only object '%s'", nameText, mo->className());
    const QList<LuaTypeConverter*>& converters = runtime->typeConverters();

    // Hold the object for the call: the script may drop its last reference
    // to it through an argument (e.g. clearing a container it lies in).
    const QSharedPointer<LuaObject> hold = object->sharedFromThis();

    // The generic arguments point at these names until the call returns.
    ArgumentSlots argSlots;
    convertArguments(L, converters, plan->types, 2, argSlots, "Method", nameText,
                     plan->knownIds ? &plan->typeIds : nullptr);
    const int returnTypeId = plan->knownIds ? plan->returnTypeId : int(QMetaType::UnknownType);

    // The meta-object's own text, which lives as long as the process.
    const QByteArray& returnType = plan->returnType;
    const bool isVoid = plan->isVoid;
    QVariant result;
    QGenericReturnArgument ret;
    if (!isVoid) {
        bool prepared = false;
        int from = 0;
        if (returnTypeId != QMetaType::UnknownType) {
            prepared = LuaPrimitives::toReturnArgument(returnTypeId, returnType, &result, &ret);
            from = 1;
        }
        for (int c = from; !prepared && c < converters.size(); ++c)
            prepared = converters.at(c)->toReturnArgument(returnType, &result, &ret);
        if (!prepared)
            return luaL_error(L, "Method '%s' failed to invoke due to an unrecognized native return type '%s'",
                              nameText, returnType.constData());
    }

    bool ok;
    if (isVoid) {
        ok = method.invoke(object, Qt::DirectConnection, argSlots.args[0], argSlots.args[1], argSlots.args[2],
                           argSlots.args[3], argSlots.args[4], argSlots.args[5], argSlots.args[6], argSlots.args[7],
                           argSlots.args[8], argSlots.args[9]);
    } else {
        ok = method.invoke(object, Qt::DirectConnection, ret, argSlots.args[0], argSlots.args[1], argSlots.args[2],
                           argSlots.args[3], argSlots.args[4], argSlots.args[5], argSlots.args[6], argSlots.args[7],
                           argSlots.args[8], argSlots.args[9]);
    }
    if (!ok)
        return luaL_error(L, "Failed to invoke method '%s' on object '%s'", nameText, mo->className());
    if (isVoid)
        return 0;
    if (!pushWithConverters(L, converters, returnType, result, returnTypeId))
        return luaL_error(L, "Method '%s' failed to invoke due to an unrecognized native return type '%s'",
                          nameText, returnType.constData());
    return 1;
}

// Pushes the value of property `index` of `object` (declared by `mo`).
int pushPropertyValue(lua_State* L, const QMetaObject* mo, LuaObject* object, int index)
{
    LuaRuntime* runtime = runtimeOf(L);
    const LuaRuntime::PropertyPlan* plan = runtime->propertyPlan(mo, index);
    const QMetaProperty& p = plan->property;
    const QVariant value = p.read(object);
    const QList<LuaTypeConverter*>& converters = runtime->typeConverters();
    for (LuaTypeConverter* c : converters) {
        if (c->pushProperty(L, object, p, value))
            return 1;
    }
    if (pushWithConverters(L, converters, plan->typeName, value, plan->typeId))
        return 1;
    return luaL_error(L, "Property '%s' of object '%s' has an unrecognized native type '%s'", p.name(),
                      mo->className(), p.typeName());
}

// Shared by both index variants. Returns the number of results. Upvalue 2
// (when present) keeps what a key of the class was found to be: its call
// closure (a method) or its property index. Keys that are neither (a
// script's own fields) are not kept: a script may make any number.
int indexObject(lua_State* L, bool readOnly)
{
    const QMetaObject* mo = metaObjectUpvalue(L);
    if (!mo)
        return luaL_error(L, "Object could not be indexed because no userdata was found on the upvalue stack");
    LuaObject* object = LuaRuntime::toObject(L, 1);
    // The class of the metatable must be the object's (a script can hand a
    // metamethod another object).
    if (!object || !object->metaObject()->inherits(mo))
        return luaL_error(L, "Attempting to index an object but no object was found on the stack");
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_error(L, "Attempting to index '%s' without a native property or method name", mo->className());

    const bool cached = lua_type(L, lua_upvalueindex(2)) == LUA_TTABLE;
    if (cached) {
        lua_pushvalue(L, 2);
        const int kind = lua_rawget(L, lua_upvalueindex(2));
        if (kind == LUA_TFUNCTION)
            return 1;
        if (kind == LUA_TNUMBER) {
            const int index = int(lua_tointeger(L, -1));
            lua_pop(L, 1);
            return pushPropertyValue(L, mo, object, index);
        }
        lua_pop(L, 1);
    }

    size_t keyLength = 0;
    const char* keyText = lua_tolstring(L, 2, &keyLength);
    const QByteArray key(keyText, int(keyLength));

    if (const int i = ownMethod(mo, key); i >= 0) {
        if (readOnly && qstrcmp(mo->method(i).tag(), "L_WR") == 0)
            return luaL_error(L, "Attempted to call '%s' for read-only object '%s'", key.constData(), mo->className());
        // One call closure per method name and state, kept in the registry:
        // it holds only the name (callMethod finds the method on the object
        // it is called with) and its own table of methods found, and a
        // script indexes methods on every call.
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kMethodClosuresKey) != LUA_TTABLE) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, LUA_REGISTRYINDEX, &kMethodClosuresKey);
        }
        lua_pushvalue(L, 2);
        if (lua_rawget(L, -2) != LUA_TFUNCTION) {
            lua_pop(L, 1);
            lua_pushvalue(L, 2);
            lua_newtable(L);
            lua_pushcclosure(L, callMethod, 2);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        if (cached) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(2));
        }
        return 1;
    }

    if (const int i = ownProperty(mo, key); i >= 0) {
        if (cached) {
            lua_pushvalue(L, 2);
            lua_pushinteger(L, i);
            lua_rawset(L, lua_upvalueindex(2));
        }
        return pushPropertyValue(L, mo, object, i);
    }

    lua_getuservalue(L, 1);
    if (!lua_istable(L, -1))
        return 0;
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    return 1;
}

int indexWritable(lua_State* L)
{
    return indexObject(L, false);
}

int indexReadOnly(lua_State* L)
{
    return indexObject(L, true);
}

int newIndexWritable(lua_State* L)
{
    const QMetaObject* mo = metaObjectUpvalue(L);
    if (!mo)
        return luaL_error(L, "Object could not be indexed because no userdata was found on the upvalue stack");
    LuaObject* object = LuaRuntime::toObject(L, 1);
    if (!object || !object->metaObject()->inherits(mo))
        return luaL_error(L, "Attempting to new index an object but no object was found on the stack");
    if (lua_type(L, 2) != LUA_TSTRING)
        return luaL_error(L, "Attempting to new index '%s' without a native property name", mo->className());
    size_t keyLength = 0;
    const char* keyText = lua_tolstring(L, 2, &keyLength);
    const QByteArray key = QByteArray::fromRawData(keyText, int(keyLength));

    if (const int i = ownProperty(mo, key); i >= 0) {
        const QMetaProperty p = mo->property(i);
        if (!p.isWritable())
            return luaL_error(L, "Property '%s' for object '%s' is not writable", key.constData(), mo->className());
        for (LuaTypeConverter* c : runtimeOf(L)->typeConverters()) {
            if (c->writeProperty(L, object, p))
                return 0;
        }
        return luaL_error(L, "Property '%s' failed to be written due to an unrecognized lua type.", p.name());
    }

    if (lua_getuservalue(L, 1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setuservalue(L, 1);
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

// ---- globals -----------------------------------------------------------------

int luaPrint(lua_State* L)
{
    QString text;
    switch (lua_type(L, -1)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
        // Convert a copy: lua_tolstring changes a number in place.
        lua_pushvalue(L, -1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        text = QString::fromUtf8(s, int(len));
        lua_pop(L, 1);
        break;
    }
    case LUA_TBOOLEAN:
        text = lua_toboolean(L, -1) ? QStringLiteral("true") : QStringLiteral("false");
        break;
    default:
        text = QStringLiteral("Cannot print this type");
        break;
    }
    qDebug().noquote() << QStringLiteral("LUA-") + text;
    return 0;
}

// `print` of the restricted set: Lua's own print writes to the standard
// output, which the user of a desktop program never sees. This one takes
// every argument as Lua's print does (tostring, joined by tabs) and writes
// the line to the debug log as "Print" does, where the rest of an
// extension's messages go.
int luaPrintToLog(lua_State* L)
{
    const int count = lua_gettop(L);
    QString text;
    for (int i = 1; i <= count; ++i) {
        size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1)
            text += QLatin1Char('\t');
        text += QString::fromUtf8(s, int(len));
        lua_pop(L, 1);
    }
    qDebug().noquote() << QStringLiteral("LUA-") + text;
    return 0;
}

int luaUtf8ToPercentEncoding(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushstring(L, "");
        return 1;
    }
    size_t len = 0;
    const char* s = lua_tolstring(L, 1, &len);
    const QByteArray bytes = QByteArray::fromHex(QByteArray(s, int(len)));
    // Characters left as they are besides letters, digits and "-._~".
    static const QByteArray excluded = QByteArray::fromHex("0a0d202122232425262728292a2b2c2f3a3b3c3d3e3f405b5c5d5e607b7c7d");
    const QByteArray encoded = bytes.toPercentEncoding(excluded);
    lua_pushlstring(L, encoded.constData(), size_t(encoded.size()));
    return 1;
}

// ---- restricted libraries ------------------------------------------------------

// `load` of the restricted set: the base library's own load (upvalue 1),
// always with mode "t", so binary chunks are refused.
int restrictedLoad(lua_State* L)
{
    const int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (n >= 2)
        lua_pushvalue(L, 2);
    else
        lua_pushnil(L);
    lua_pushstring(L, "t");
    int nargs = 3;
    if (n >= 4) {
        lua_pushvalue(L, 4);
        nargs = 4;
    }
    lua_call(L, nargs, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// `require` of the restricted set: "<base>/<name>.lua" inside the base folder.
int restrictedRequire(lua_State* L)
{
    size_t len = 0;
    const char* raw = luaL_checklstring(L, 1, &len);
    const QString name = QString::fromUtf8(raw, int(len));

    lua_rawgetp(L, LUA_REGISTRYINDEX, &kLoadedKey);
    const int loaded = lua_gettop(L);
    lua_getfield(L, loaded, raw);
    if (lua_toboolean(L, -1))
        return 1;
    lua_pop(L, 1);

    // Names are relative paths below the base folder ("." separates folders
    // as in Lua's own loader). The canonical-path test below is the real
    // guard (it also catches links that lead out); this one gives a clear
    // refusal for names that can never be right.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\:\\x00-\\x1f]"));
    const QStringList parts = QString(name).replace(QLatin1Char('.'), QLatin1Char('/')).split(QLatin1Char('/'));
    bool ok = !name.contains(forbidden) && !name.startsWith(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".."))
            ok = false;
    }
    if (!ok)
        return luaL_error(L, "module '%s' not found: only modules below the script folder can be loaded", raw);

    lua_rawgetp(L, LUA_REGISTRYINDEX, &kBasePathKey);
    const QString base = QString::fromUtf8(lua_tostring(L, -1));
    lua_pop(L, 1);
    const QString baseCanonical = QFileInfo(base).canonicalFilePath();
    QString file = base;
    for (int i = 0; i < parts.size() && !file.isEmpty(); ++i) {
        const bool last = i == parts.size() - 1;
        file = findEntryIgnoringCase(file, last ? parts.at(i) + QStringLiteral(".lua") : parts.at(i));
    }
    const QString fileCanonical = QFileInfo(file).canonicalFilePath();
    if (baseCanonical.isEmpty() || fileCanonical.isEmpty() ||
        !fileCanonical.startsWith(baseCanonical + QLatin1Char('/')))
        return luaL_error(L, "module '%s' not found", raw);

    QFile f(fileCanonical);
    if (!f.open(QIODevice::ReadOnly))
        return luaL_error(L, "module '%s' could not be read", raw);
    const QByteArray source = f.readAll();
    // Named by its path below the base folder ("myext/lib/colours.lua"), so
    // that an error message says which extension's file it came from.
    const QByteArray chunkName = "@" + fileCanonical.mid(baseCanonical.size() + 1).toUtf8();
    if (luaL_loadbufferx(L, source.constData(), size_t(source.size()), chunkName.constData(), "t") != LUA_OK)
        return lua_error(L);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, loaded, raw);
    return 1;
}

void openRestricted(lua_State* L, const QString& basePath)
{
    luaL_requiref(L, "_G", luaopen_base, 1);
    luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0); // not global: only a few functions are kept
    lua_settop(L, 0);

    // Base: no file access; `load` only for text.
    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushcclosure(L, restrictedLoad, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, luaPrintToLog);
    lua_setglobal(L, "print");

    // string.dump would only make binary chunks nothing here loads.
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);

    // os: the clock and calendar only.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_getfield(L, -1, LUA_OSLIBNAME);
    lua_newtable(L);
    for (const char* keep : {"clock", "date", "difftime", "time"}) {
        lua_getfield(L, -2, keep);
        lua_setfield(L, -2, keep);
    }
    lua_setglobal(L, "os");
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, -2, LUA_OSLIBNAME);
    lua_pop(L, 1);

    // require and a package table without loaders.
    const QByteArray base = basePath.toUtf8();
    lua_pushlstring(L, base.constData(), size_t(base.size()));
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBasePathKey);
    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLoadedKey);
    lua_newtable(L);
    lua_pushstring(L, "");
    lua_setfield(L, -2, "path");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kLoadedKey);
    lua_setfield(L, -2, "loaded");
    lua_setglobal(L, "package");
    lua_pushcfunction(L, restrictedRequire);
    lua_setglobal(L, "require");
}

// State of one callFunction, run inside a protected call.
struct CallRequest
{
    const QList<LuaTypeConverter*>* converters;
    const char* name;
    QGenericReturnArgument ret;
    const QGenericArgument* args;
    int argCount;
    enum Outcome { Missing, NotPushed, Called } outcome = Missing;
    bool resultConverted = false;
    QSharedPointer<LuaObject> resultObject;
};

int protectedCall(lua_State* L)
{
    auto* req = static_cast<CallRequest*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (lua_getglobal(L, req->name) != LUA_TFUNCTION) {
        req->outcome = CallRequest::Missing;
        return 0;
    }
    for (int i = 0; i < req->argCount; ++i) {
        const QGenericArgument& a = req->args[i];
        const int typeId = QMetaType::type(a.name());
        const QVariant value = typeId == QMetaType::UnknownType ? QVariant() : QVariant(typeId, a.data());
        if (!pushWithConverters(L, *req->converters, QByteArray(a.name()), value)) {
            req->outcome = CallRequest::NotPushed;
            return 0;
        }
    }
    const bool wantResult = req->ret.name() && req->ret.name()[0] != '\0';
    lua_call(L, req->argCount, wantResult ? 1 : 0);
    req->outcome = CallRequest::Called;
    if (!wantResult)
        return 0;
    if (LuaObject* object = LuaRuntime::toObject(L, -1))
        req->resultObject = object->sharedFromThis();
    for (LuaTypeConverter* c : *req->converters) {
        if (c->toNative(L, req->ret)) {
            req->resultConverted = true;
            break;
        }
    }
    return 0;
}

} // namespace

// ---- LuaRuntime ------------------------------------------------------------------

LuaRuntime::LuaRuntime(const QString& path, bool readOnly, bool pathIsFolder, Libraries libraries)
    : path(path), pathIsFolder(pathIsFolder), readOnly(readOnly), restricted(libraries == Libraries::Restricted)
{
    if (path.isEmpty())
        return;
    LuaTypeConverter::ensureCoreConverters();
    converters = LuaTypeConverter::converters();

    L = luaL_newstate();
    if (!L)
        return;
    // The bridge functions and the budget hook find their runtime here
    // without touching the stack.
    *static_cast<LuaRuntime**>(lua_getextraspace(L)) = this;

    const QString basePath = pathIsFolder ? path : QFileInfo(path).absolutePath();
    openLibraries(libraries, basePath);

    const QByteArray base = basePath.toUtf8();
    lua_pushlstring(L, base.constData(), size_t(base.size()));
    lua_setglobal(L, "BASE_PATH");

    registerClass(&LuaObject::staticMetaObject);
    for (LuaTypeConverter* c : qAsConst(converters)) {
        c->registerGlobals(L);
        for (const QMetaObject* mo : qAsConst(c->classes))
            registerClass(mo);
    }

    lua_pushcfunction(L, luaPrint);
    lua_setglobal(L, "Print");
    lua_pushcfunction(L, luaUtf8ToPercentEncoding);
    lua_setglobal(L, "UTF8ToPercentEncoding");
    lua_settop(L, 0);
}

LuaRuntime::~LuaRuntime()
{
    close();
}

void LuaRuntime::openLibraries(Libraries libraries, const QString& basePath)
{
    if (libraries == Libraries::Full)
        luaL_openlibs(L);
    else
        openRestricted(L, basePath);
    lua_settop(L, 0);
}

void LuaRuntime::close()
{
    // The state goes whether or not a script ever ran: a runtime whose
    // script failed must not keep its state (and the objects in it) alive.
    lastResult.reset();
    if (L) {
        // Finalizers that run while the state closes get no budget error.
        lua_sethook(L, nullptr, 0, 0);
        lua_close(L);
        L = nullptr;
    }
    running = false;
}

bool LuaRuntime::globalIsTrue(const char* name) const
{
    if (!L)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    const bool isTrue = lua_rawget(L, -2) == LUA_TBOOLEAN && lua_toboolean(L, -1);
    lua_pop(L, 2);
    return isTrue;
}

QString LuaRuntime::globalString(const char* name) const
{
    if (!L)
        return QString();
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    QString value;
    if (lua_rawget(L, -2) == LUA_TSTRING) {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        value = QString::fromUtf8(s, int(len));
    }
    lua_pop(L, 2);
    return value;
}

bool LuaRuntime::globalIsFunction(const char* name) const
{
    if (!L)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushstring(L, name);
    const bool isFunction = lua_rawget(L, -2) == LUA_TFUNCTION;
    lua_pop(L, 2);
    return isFunction;
}

void LuaRuntime::collectGarbage()
{
    if (L)
        lua_gc(L, LUA_GCCOLLECT, 0);
}

bool LuaRuntime::collectGarbageStep(int kilobytes)
{
    if (!L)
        return false;
    return lua_gc(L, LUA_GCSTEP, qMax(1, kilobytes)) != 0;
}

bool LuaRuntime::collectGarbageAfterCalls(int kilobytes)
{
    const int calls = callsSinceStep;
    callsSinceStep = 0;
    if (!L || calls == 0)
        return false;
    const qint64 charge = qint64(qMax(1, kilobytes)) * calls;
    return collectGarbageStep(int(qMin<qint64>(charge, std::numeric_limits<int>::max())));
}

void LuaRuntime::setTimeLimit(qint64 milliseconds)
{
    timeLimit = qMax<qint64>(0, milliseconds);
}

void LuaRuntime::setInterruptFlag(const std::atomic<bool>* flag)
{
    interruptFlag = flag;
}

void LuaRuntime::armBudget()
{
    if (!restricted || !L)
        return;
    callTimer.start();
    lua_sethook(L, &LuaRuntime::budgetHook, LUA_MASKCOUNT, kBudgetInterval);
}

void LuaRuntime::budgetHook(lua_State* L, lua_Debug*)
{
    const LuaRuntime* self = *static_cast<LuaRuntime**>(lua_getextraspace(L));
    const bool interrupted = self->interruptFlag && self->interruptFlag->load(std::memory_order_relaxed);
    const bool overdue = self->timeLimit > 0 && self->callTimer.elapsed() > self->timeLimit;
    if (!interrupted && !overdue)
        return;
    // From now on every instruction raises, so a script that catches the
    // error with pcall cannot keep running: the first instruction outside
    // its pcall raises again.
    lua_sethook(L, &LuaRuntime::budgetHook, LUA_MASKCOUNT, 1);
    // Located at the code that was running (level 0 inside a hook), not at
    // its caller.
    luaL_where(L, 0);
    if (interrupted)
        lua_pushliteral(L, "the script was stopped");
    else
        lua_pushfstring(L, "the script ran longer than its time limit of %d ms", int(self->timeLimit));
    lua_concat(L, 2);
    lua_error(L);
}

bool LuaRuntime::runFile()
{
    if (!L)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return runChunk(file.readAll(), "@" + QFileInfo(path).fileName().toUtf8());
}

bool LuaRuntime::runScript(const QByteArray& source)
{
    if (!L)
        return false;
    return runChunk(source, QByteArray());
}

bool LuaRuntime::runChunk(const QByteArray& source, const QByteArray& chunkName)
{
    const int top = lua_gettop(L);
    // The restricted set never loads binary chunks, not even its own script.
    const char* mode = restricted ? "t" : "bt";
    const QByteArray name = chunkName.isEmpty() ? QByteArray("=script") : chunkName;
    armBudget();
    int status = luaL_loadbufferx(L, source.constData(), size_t(source.size()), name.constData(), mode);
    if (status == LUA_OK)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        lastError = errorText(L);
        if (logsErrors)
            qDebug().noquote() << QStringLiteral("ERROR-") + lastError;
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    running = true;
    return true;
}

void LuaRuntime::callFunction(const QString& name, QGenericReturnArgument ret, QGenericArgument a0,
                              QGenericArgument a1, QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                              QGenericArgument a5, QGenericArgument a6, QGenericArgument a7, QGenericArgument a8,
                              QGenericArgument a9)
{
    if (!running || !L)
        return;
    lastResult.reset();
    ++callsSinceStep;

    const QGenericArgument all[kMaxArguments] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
    int count = 0;
    while (count < kMaxArguments && all[count].name() && all[count].name()[0] != '\0')
        ++count;

    const QByteArray nameUtf8 = name.toUtf8();
    CallRequest req;
    req.converters = &converters;
    req.name = nameUtf8.constData();
    req.ret = ret;
    req.args = all;
    req.argCount = count;

    const int top = lua_gettop(L);
    armBudget();
    lua_pushcfunction(L, protectedCall);
    lua_pushlightuserdata(L, &req);
    const int status = lua_pcall(L, 1, 0, 0);
    if (status != LUA_OK) {
        lastError = errorText(L);
        if (logsErrors)
            qDebug().noquote() << QStringLiteral("ERROR-") + lastError;
        error = true;
    } else if (req.outcome == CallRequest::Missing) {
        lastError = QStringLiteral("Could not find Lua function '%1'").arg(name);
        if (logsErrors)
            qDebug().noquote() << QStringLiteral("ERROR-") + lastError;
        error = true;
    } else if (req.outcome == CallRequest::NotPushed) {
        // An argument type that no converter knows is a fault of the caller.
        lastError = QStringLiteral("Lua function '%1' was not called: an argument type is unknown").arg(name);
        if (logsErrors)
            qDebug().noquote() << QStringLiteral("ERROR-") + lastError;
        error = true;
    } else if (req.resultConverted) {
        lastResult = req.resultObject;
    }
    lua_settop(L, top);
}

void LuaRuntime::registerClass(const QMetaObject* metaObject)
{
    if (!L || !metaObject)
        return;
    const char* className = metaObject->className();
    void* mo = const_cast<QMetaObject*>(metaObject);

    lua_newtable(L);
    lua_pushlightuserdata(L, mo);
    lua_pushcclosure(L, constructObject, 1);
    lua_setfield(L, -2, "new");
    lua_setglobal(L, className);

    luaL_newmetatable(L, metaName(className).constData());
    // Also under the meta-object's address, which pushObject looks up
    // without hashing a name.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, mo);
    lua_pushboolean(L, 1);
    lua_rawsetp(L, -2, &kBridgeMark);
    lua_pushcfunction(L, releaseObject);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, mo);
    lua_newtable(L); // what the class's keys were found to be
    lua_pushcclosure(L, readOnly ? indexReadOnly : indexWritable, 2);
    lua_setfield(L, -2, "__index");
    if (readOnly) {
        lua_pushcfunction(L, LuaEnumTable::readOnlyError);
    } else {
        lua_pushlightuserdata(L, mo);
        lua_pushcclosure(L, newIndexWritable, 1);
    }
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
}

void LuaRuntime::setGlobalObject(const char* name, const QSharedPointer<LuaObject>& object)
{
    if (!L)
        return;
    if (object)
        pushObject(L, object);
    else
        lua_pushnil(L);
    lua_setglobal(L, name);
}

void LuaRuntime::pushObject(lua_State* L, const QSharedPointer<LuaObject>& object)
{
    void* memory = lua_newuserdata(L, sizeof(ObjectBox));
    new (memory) ObjectBox{kBoxMagic, object};
    // The metatable of the most-derived class that was registered.
    for (const QMetaObject* mo = object ? object->metaObject() : nullptr; mo; mo = mo->superClass()) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, mo) == LUA_TTABLE) {
            lua_setmetatable(L, -2);
            break;
        }
        lua_pop(L, 1);
    }
    // The table of a script's own fields is made when the first is set
    // (newIndexWritable): most objects never get one.
}

bool LuaRuntime::isObject(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(ObjectBox))
        return false;
    if (!lua_getmetatable(L, index))
        return false;
    const bool marked = lua_rawgetp(L, -1, &kBridgeMark) == LUA_TBOOLEAN;
    lua_pop(L, 2);
    if (!marked)
        return false;
    return static_cast<const ObjectBox*>(lua_touserdata(L, index))->magic == kBoxMagic;
}

LuaObject* LuaRuntime::toObject(lua_State* L, int index)
{
    if (!isObject(L, index))
        return nullptr;
    return static_cast<ObjectBox*>(lua_touserdata(L, index))->object.data();
}
