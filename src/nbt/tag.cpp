#include "nbt/tag.h"

#include "nbt/tags.h"

#include <QtCore/private/qobject_p.h>

#include <new>

// QObjectPrivate is Qt's private API: its layout belongs to one Qt release.
// The build takes the private headers of the exact Qt version it links
// (src/nbt/CMakeLists.txt), and QObjectPrivate's constructor stops the
// program (qFatal) when the library at run time is another version.
static_assert(QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) && QT_VERSION < QT_VERSION_CHECK(5, 16, 0),
              "tags keep QObjectPrivate inside the object; check its layout before moving to another Qt");

namespace {

// A tag's QObject private data, built in Tag::objectData. QObject's
// destructor ends it with a delete expression through QObjectData's virtual
// destructor; this class's operator delete makes that a destruction without
// a free, since the memory is the tag's own and goes with it.
class TagObjectData final : public QObjectPrivate
{
public:
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*) noexcept {}
    static void operator delete(void*, void*) noexcept {}
};

} // namespace

Tag::Tag(const QByteArray& name, Type type)
    : LuaObject(*new (objectData) TagObjectData), name(name), type(type)
{
    static_assert(sizeof(TagObjectData) <= sizeof(objectData), "Tag::objectDataSize too small");
    static_assert(alignof(TagObjectData) <= 8, "Tag::objectData under-aligned");
}

Tag::~Tag()
{
    // A child that someone else still holds must not point back at us. When
    // the vector is ours alone, each child is also let go in the same pass
    // (while it is in the cache), leaving the vector's own destructor only
    // null pointers; a vector shared with a copy is left for its destructor.
    // A child that only this vector holds (the usual case: a tree freed
    // whole) goes without touching its counts atomically.
    if (children.isEmpty())
        return;
    if (children.isDetached()) {
        QSharedPointer<Tag>* c = children.data();
        for (QSharedPointer<Tag>* const end = c + children.size(); c != end; ++c) {
            (*c)->parent = nullptr;
            if (!LuaObject::releaseSole(*c))
                c->reset();
        }
        return;
    }
    for (const QSharedPointer<Tag>& c : qAsConst(children))
        c->parent = nullptr;
}

int Tag::getRow() const
{
    if (!parent)
        return -1;
    const QVector<QSharedPointer<Tag>>& siblings = parent->children;
    for (int i = 0; i < siblings.size(); ++i) {
        if (siblings.at(i).data() == this)
            return i;
    }
    return -1;
}

void* Tag::parentTag() const
{
    return static_cast<Tag*>(parent);
}

namespace {

template <typename T>
T* copyArray(const Tag* source, QSharedPointer<Tag>* shared)
{
    T* t = makeTag<T>(shared, source->name);
    t->data = static_cast<const TagArray*>(source)->data;
    return t;
}

// A tag of `s`'s class with its name and value, made as makeTag makes it;
// the children of a container are not copied.
Tag* copyNode(const Tag* s, QSharedPointer<Tag>* shared)
{
    switch (s->type) {
    case Tag::BYTE: return makeTag<TagByte>(shared, s->name, static_cast<const TagByte*>(s)->value);
    case Tag::SHORT: return makeTag<TagShort>(shared, s->name, static_cast<const TagShort*>(s)->value);
    case Tag::INT: return makeTag<TagInt>(shared, s->name, static_cast<const TagInt*>(s)->value);
    case Tag::LONG: return makeTag<TagLong>(shared, s->name, static_cast<const TagLong*>(s)->value);
    case Tag::FLOAT: return makeTag<TagFloat>(shared, s->name, static_cast<const TagFloat*>(s)->value);
    case Tag::DOUBLE: return makeTag<TagDouble>(shared, s->name, static_cast<const TagDouble*>(s)->value);
    case Tag::STRING: return makeTag<TagString>(shared, s->name, static_cast<const TagString*>(s)->value);
    case Tag::BYTE_ARRAY: return copyArray<TagByteArray>(s, shared);
    case Tag::INT_ARRAY: return copyArray<TagIntArray>(s, shared);
    case Tag::LONG_ARRAY: return copyArray<TagLongArray>(s, shared);
    case Tag::LIST: return makeTag<TagList>(shared, s->name);
    case Tag::COMPOUND: return makeTag<TagCompound>(shared, s->name);
    default: return nullptr;
    }
}

// Copies the children of `source` into the fresh container `copy`. A list
// copy takes only children of its own type (its first child sets it).
void copyChildren(const Tag* source, Tag* copy, bool withOrigin)
{
    TagContainer* container = static_cast<TagContainer*>(copy);
    container->children.reserve(source->children.size());
    for (const QSharedPointer<Tag>& c : source->children) {
        if (copy->type == Tag::LIST) {
            const Tag::Type lt = static_cast<TagList*>(copy)->listType;
            if (lt != Tag::UNDEFINED && lt != c->type)
                continue;
        }
        QSharedPointer<Tag> childCopy;
        Tag* node = copyNode(c.data(), &childCopy);
        if (!node)
            continue;
        if (withOrigin)
            node->origin = c.data();
        if (!c->children.isEmpty())
            copyChildren(c.data(), node, withOrigin);
        container->appendNew(std::move(childCopy));
    }
}

Tag* cloneTree(const Tag* source, bool withOrigin)
{
    Tag* copy = copyNode(source, nullptr);
    if (!copy)
        return nullptr;
    if (withOrigin)
        copy->origin = const_cast<Tag*>(source);
    if (!source->children.isEmpty())
        copyChildren(source, copy, withOrigin);
    return copy;
}

} // namespace

Tag* Tag::clone() const
{
    return cloneTree(this, false);
}

Tag* Tag::cloneWithOrigin() const
{
    return cloneTree(this, true);
}
