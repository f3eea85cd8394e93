#pragma once

// Base of every object that scripts can see. The Lua side reaches an
// object's Qt properties and invokable methods through its meta-object; the
// native side shares ownership with Lua through QSharedPointer, and
// enable-shared-from-this lets any holder obtain the object's existing shared
// pointer instead of starting a second, independent count.

#include <QObject>
#include <QSharedPointer>

#include <utility>

// Marks an invokable method that changes its object. moc records the word
// as the method's tag (QMetaMethod::tag() == "L_WR"), which lets a read-only
// script runtime refuse such calls; to the compiler it is nothing.
#ifndef Q_MOC_RUN
#define L_WR
#endif

class LuaObject;

// Enable-shared-from-this for script-visible objects. It works as Qt's own
// does (every QSharedPointer made from an object remembers itself in the
// object's weak self-pointer, through the hook below that QSharedPointer
// calls), and adds one thing: LuaObject::create can set the self-pointer
// directly. Qt's hook is handed a temporary copy of the new pointer, which
// costs four atomic count updates on top of the one that setting the
// self-pointer needs; trees of thousands of tags are built and freed for
// every chunk, so the reader makes its tags through LuaObject::create.
template <>
class QEnableSharedFromThis<LuaObject>
{
protected:
    QEnableSharedFromThis() = default;
    QEnableSharedFromThis(const QEnableSharedFromThis&) {}
    QEnableSharedFromThis& operator=(const QEnableSharedFromThis&) { return *this; }

public:
    QSharedPointer<LuaObject> sharedFromThis() { return QSharedPointer<LuaObject>(selfPointer); }
    QSharedPointer<const LuaObject> sharedFromThis() const { return QSharedPointer<const LuaObject>(selfPointer); }

    // Called by QSharedPointer's constructors and create().
    template <class X>
    void initializeFromSharedPointer(const QSharedPointer<X>& owner) const
    {
        selfPointer = owner;
    }

private:
    friend class LuaObject;
    mutable QWeakPointer<LuaObject> selfPointer;
};

// A class that derives from this besides LuaObject has two enable-shared-
// from-this bases, so QSharedPointer cannot tell which one to call and calls
// neither (see LuaObject::create). It has no members.
struct SkipsSelfHook;
template <>
class QEnableSharedFromThis<SkipsSelfHook>
{
};

class LuaObject : public QObject, public QEnableSharedFromThis<LuaObject>
{
    Q_OBJECT
public:
    LuaObject() = default;
    ~LuaObject() override = default;

    // A new object together with its shared count (one allocation), as
    // QSharedPointer<T>::create makes it, with its self-pointer set directly
    // (one count update instead of five). The object's class is T's own
    // meta-object and all; its C++ type is a subclass of T without members.
    template <typename T, typename... Args>
    static QSharedPointer<T> create(Args&&... args)
    {
        QSharedPointer<MadeByCreate<T>> made = QSharedPointer<MadeByCreate<T>>::create(std::forward<Args>(args)...);
        made->selfPointer = made;
        return QSharedPointer<T>(std::move(made));
    }

    // The object's existing shared pointer, or a new one that takes
    // ownership when nothing holds the object through a shared pointer yet.
    // Never call the second form on an object someone else deletes.
    template <typename T>
    static QSharedPointer<T> sharedOf(T* object)
    {
        if (!object)
            return QSharedPointer<T>();
        QSharedPointer<LuaObject> existing = object->sharedFromThis();
        if (existing)
            return existing.template staticCast<T>();
        return QSharedPointer<T>(object);
    }

protected:
    // For a class that supplies its own QObject private data (tags keep it
    // inside the object, see Tag): `data` is freed by QObject's destructor.
    explicit LuaObject(QObjectPrivate& data) : QObject(data, nullptr) {}

private:
    template <typename T>
    class MadeByCreate final : public T, public QEnableSharedFromThis<SkipsSelfHook>
    {
    public:
        using T::T;
    };
};
