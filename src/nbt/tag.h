#pragma once

// One node of an NBT tree.
//
// The tree is format-neutral (the reader and writer know the byte order).
// Ownership: a container holds its children through shared pointers; a root
// belongs to whoever created it (the reader hands its caller a new root).
// `parent` and `origin` never own. A tree has no lock: one thread at a time.
//
// Every Lua-visible tag class declares its Lua members again (the script
// bridge looks only at the members a class itself declares), which the
// VXL_TAG_* macros below do.

#include "nbt/luaobject.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QVector>

class TagContainer;

class Tag : public LuaObject
{
    Q_OBJECT
    Q_PROPERTY(QByteArray name READ getName WRITE setName)
    Q_PROPERTY(int type READ getType)
    Q_PROPERTY(void* parentTag READ parentTag)

public:
    enum Type : qint32 {
        END = 0,
        BYTE = 1,
        SHORT = 2,
        INT = 3,
        LONG = 4,
        FLOAT = 5,
        DOUBLE = 6,
        BYTE_ARRAY = 7,
        STRING = 8,
        LIST = 9,
        COMPOUND = 10,
        INT_ARRAY = 11,
        LONG_ARRAY = 12,
        UNDEFINED = -1,
    };
    Q_ENUM(Type)

    Tag(const QByteArray& name, Type type);
    ~Tag() override;

    Q_INVOKABLE bool hasParent() const { return parent != nullptr; }
    // Index of the first entry of the parent's children that is this tag;
    // -1 without a parent.
    Q_INVOKABLE int getRow() const;
    // Deep copy without parent, owned by the caller; null for a type
    // outside BYTE..LONG_ARRAY.
    Q_INVOKABLE Tag* clone() const;
    // Like clone; every tag of the copy has `origin` set to its source.
    Tag* cloneWithOrigin() const;
    static Tag* cloneWithOrigin(const Tag* root) { return root ? root->cloneWithOrigin() : nullptr; }

    // Property accessors.
    QByteArray getName() const { return name; }
    void setName(const QByteArray& value) { name = value; }
    int getType() const { return type; }
    void* parentTag() const;

    // True for the types that have a binary form (BYTE..LONG_ARRAY).
    static bool isValidType(int type) { return type >= BYTE && type <= LONG_ARRAY; }

    QByteArray name;                      // raw bytes of the NBT name
    Type type;
    TagContainer* parent = nullptr;       // containing compound or list
    QVector<QSharedPointer<Tag>> children; // empty except in containers
    Tag* origin = nullptr;                // source of a cloneWithOrigin copy

    // Bytes reserved for the QObject private data (tag.cpp checks the fit).
    static constexpr int objectDataSize = 88;

private:
    // The tag's QObject private data lives here instead of in an allocation
    // of its own (one block per tag with its shared count, not two): the
    // constructor builds it in this room before QObject's constructor runs,
    // and QObject's destructor ends it without freeing anything. Nothing
    // else touches these bytes. A member, not a base before LuaObject, so
    // that a tag's QObject stays at its start (void* and QVariant holders
    // of Tag* and QObject* stay interchangeable); it therefore must keep
    // having no initializer, or initialising it would overwrite what the
    // constructor built before it.
    alignas(8) unsigned char objectData[objectDataSize];
};

// The Lua members every tag class declares again.
#define VXL_TAG_PROPERTIES                                                               \
    Q_PROPERTY(QByteArray name READ getName WRITE setName)                               \
    Q_PROPERTY(int type READ getType)                                                    \
    Q_PROPERTY(void* parentTag READ parentTag)

#define VXL_TAG_MEMBERS                                                                  \
    Q_INVOKABLE bool hasParent() const { return Tag::hasParent(); }                      \
    Q_INVOKABLE int getRow() const { return Tag::getRow(); }                             \
    Q_INVOKABLE Tag* clone() const { return Tag::clone(); }

