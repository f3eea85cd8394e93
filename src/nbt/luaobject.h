#pragma once

// Base of every object that scripts can see. The Lua side reaches an
// object's Qt properties and invokable methods through its meta-object; the
// native side shares ownership with Lua through QSharedPointer, and
// enable-shared-from-this lets any holder obtain the object's existing shared
// pointer instead of starting a second, independent count.

#include <QObject>
#include <QSharedPointer>

// Marks an invokable method that changes its object. moc records the word
// as the method's tag (QMetaMethod::tag() == "L_WR"), which lets a read-only
// script runtime refuse such calls; to the compiler it is nothing.
#ifndef Q_MOC_RUN
#define L_WR
#endif

class LuaObject : public QObject, public QEnableSharedFromThis<LuaObject>
{
    Q_OBJECT
public:
    LuaObject() = default;
    ~LuaObject() override = default;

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
};
