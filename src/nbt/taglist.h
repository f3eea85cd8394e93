#pragma once

#include "nbt/tagcontainer.h"

// NBT LIST: unnamed children of one type. listType is UNDEFINED while the
// list is empty, set by the first child, and UNDEFINED again when the last
// child goes.
class TagList : public TagContainer
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int childCount READ getChildCount)
    Q_PROPERTY(int listType READ getListType)

public:
    Q_INVOKABLE explicit TagList(const QByteArray& name = QByteArray())
        : TagContainer(name, LIST)
    {
    }

    VXL_TAG_MEMBERS
    Q_INVOKABLE L_WR Tag* addChild(Tag* tag, int index = -1) { return TagContainer::addChild(tag, index); }
    Q_INVOKABLE L_WR void removeChild(int index) { TagContainer::removeChild(index); }
    Q_INVOKABLE Tag* child(int index) const { return TagContainer::child(index); }
    Q_INVOKABLE L_WR void clear() { TagContainer::clear(); }

    int getChildCount() const { return childCount; }
    int getListType() const { return listType; }

    Tag::Type listType = Tag::UNDEFINED;
};
