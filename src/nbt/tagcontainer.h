#pragma once

#include "nbt/tag.h"

// Base of TagCompound and TagList: an ordered list of owned children.
// `childCount` always equals children.size(). The rules of both kinds of
// container live here (selected by `type`), so that a list reached through a
// TagContainer pointer still refuses children of another type.
class TagContainer : public Tag
{
    Q_OBJECT

public:
    TagContainer(const QByteArray& name, Tag::Type type) : Tag(name, type) {}

    // Inserts `tag` before `index` (-1 or childCount appends; any other index
    // out of range logs a warning and appends), detaching it from its previous
    // parent. Returns the tag. A list refuses (silently, returning the tag
    // unowned) a tag of another type than its listType. A tag that this
    // container already lies inside, or the container itself, is refused
    // with a warning: the tree would become a cycle.
    Q_INVOKABLE L_WR Tag* addChild(Tag* tag, int index = -1);
    // Detaches and drops the child at index; a bad index does nothing.
    Q_INVOKABLE L_WR void removeChild(int index);
    // The child at index, or null.
    Q_INVOKABLE Tag* child(int index) const
    {
        return index >= 0 && index < children.size() ? children.at(index).data() : nullptr;
    }
    // Drops every child (each is destroyed when no other holder keeps it).
    Q_INVOKABLE L_WR void clear();

    // Appends a child that has no parent and that nothing else shares yet,
    // without the checks of addChild (the reader and deep copies use it).
    // A list takes its listType from the first child; the caller keeps list
    // children to one type.
    void appendNew(QSharedPointer<Tag> tag);

    qint32 childCount = 0;
};
