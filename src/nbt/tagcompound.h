#pragma once

#include "nbt/tagcontainer.h"

// NBT COMPOUND: named children in order. Names need not be unique; lookups
// take the last match.
class TagCompound : public TagContainer
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int childCount READ getChildCount)
    Q_PROPERTY(void* lastFound READ getLastFound)

public:
    Q_INVOKABLE explicit TagCompound(const QByteArray& name = QByteArray())
        : TagContainer(name, COMPOUND)
    {
    }

    VXL_TAG_MEMBERS
    Q_INVOKABLE L_WR Tag* addChild(Tag* tag, int index = -1) { return TagContainer::addChild(tag, index); }
    Q_INVOKABLE L_WR void removeChild(int index) { TagContainer::removeChild(index); }
    Q_INVOKABLE Tag* child(int index) const { return TagContainer::child(index); }
    Q_INVOKABLE L_WR void clear() { TagContainer::clear(); }

    // Searches the children from last to first for `name` (byte for byte)
    // with `type` (UNDEFINED: any) and, for a list, `listType` (UNDEFINED on
    // either side: any). On a hit sets lastFound and returns true; otherwise
    // returns false and leaves lastFound as it was.
    Q_INVOKABLE bool contains(const QByteArray& name, Tag::Type type = Tag::UNDEFINED,
                              Tag::Type listType = Tag::UNDEFINED)
    {
        return find(name.constData(), name.size(), type, listType);
    }
    // The same for a name given as a C string (no byte array is built: chunk
    // code looks names up per chunk and per section).
    bool contains(const char* name, Tag::Type type = Tag::UNDEFINED, Tag::Type listType = Tag::UNDEFINED)
    {
        return find(name, int(qstrlen(name)), type, listType);
    }

    int getChildCount() const { return childCount; }
    void* getLastFound() const { return lastFound; }

    Tag* lastFound = nullptr; // not owned; valid only right after a true contains

private:
    bool find(const char* name, int size, Tag::Type type, Tag::Type listType);
};
