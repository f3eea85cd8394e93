#pragma once

// Base of every object that scripts can see. The Lua side reaches an
// object's Qt properties and invokable methods through its meta-object; the
// native side shares ownership with Lua through QSharedPointer, and
// enable-shared-from-this lets any holder obtain the object's existing shared
// pointer instead of starting a second, independent count.

#include <QObject>
#include <QSharedPointer>

#include <cstring>
#include <new>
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

    // Lets go of `holder`'s object the way resetting `holder` would, when
    // `holder` is its only owner and the object's own self-pointer the only
    // other thing that refers to its count (no other shared or weak pointer):
    // destroys the object and frees its count without the three atomic
    // count updates of an ordinary last release, and leaves `holder` null.
    // Returns false, changing nothing, in every other case. Objects are used
    // by one thread at a time (as trees of tags are), so the counts cannot
    // change under it. Reads Qt 5.15's layouts of QSharedPointer (object,
    // then count) and QWeakPointer (count, then object); tag.cpp checks the
    // version.
    template <typename T>
    static bool releaseSole(QSharedPointer<T>& holder)
    {
        struct Shared
        {
            T* value;
            QtSharedPointer::ExternalRefCountData* d;
        };
        struct Weak
        {
            QtSharedPointer::ExternalRefCountData* d;
            LuaObject* value;
        };
        static_assert(sizeof(Shared) == sizeof(QSharedPointer<T>), "QSharedPointer layout");
        static_assert(sizeof(Weak) == sizeof(QWeakPointer<LuaObject>), "QWeakPointer layout");
        Shared shared;
        std::memcpy(static_cast<void*>(&shared), static_cast<const void*>(&holder), sizeof shared);
        if (!shared.d || shared.d->strongref.loadRelaxed() != 1 || shared.d->weakref.loadRelaxed() != 2)
            return false;
        LuaObject* object = shared.value;
        Weak self;
        std::memcpy(static_cast<void*>(&self), static_cast<const void*>(&object->selfPointer), sizeof self);
        if (self.d != shared.d)
            return false;
        // Both references go without a count: the self-pointer and the
        // holder become null pointers, and the counts reach zero here.
        new (&object->selfPointer) QWeakPointer<LuaObject>();
        new (&holder) QSharedPointer<T>();
        shared.d->strongref.storeRelaxed(0);
        shared.d->destroy();
        shared.d->weakref.storeRelaxed(0);
        delete shared.d;
        return true;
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
