#include "nbt/tagcontainer.h"

#include "nbt/taglist.h"

#include <QDebug>

Tag* TagContainer::addChild(Tag* tag, int index)
{
    if (!tag)
        return nullptr;

    // A tag may not go into itself or into its own subtree: the tree would
    // become a cycle that copying, writing and freeing never leave.
    for (const Tag* up = this; up; up = up->parent) {
        if (up == tag) {
            qDebug().noquote() << QStringLiteral(
                                      "WARNING-Call to 'addChild' of tag '%1' failed because the tag "
                                      "would become its own descendant!")
                                      .arg(QString::fromUtf8(name));
            return tag;
        }
    }

    TagList* list = type == LIST ? static_cast<TagList*>(this) : nullptr;
    if (list && list->listType != UNDEFINED && list->listType != tag->type)
        return tag;

    // Hold the tag while it moves: detaching it from its old parent below
    // must not drop the last reference.
    QSharedPointer<Tag> held = LuaObject::sharedOf(tag);

    // Where the tag stands in its old parent, found before the new entry
    // goes in: when the old parent is this container, the new entry may come
    // first, and it is the old one that must go.
    TagContainer* previous = tag->parent;
    int previousIndex = -1;
    if (previous) {
        for (int i = 0; i < previous->children.size(); ++i) {
            if (previous->children.at(i).data() == tag) {
                previousIndex = i;
                break;
            }
        }
    }

    int inserted = children.size();
    if (index == -1) {
        children.append(held);
    } else if (index >= 0 && index <= childCount) {
        children.insert(index, held);
        inserted = index;
    } else {
        qDebug().noquote() << QStringLiteral(
                                  "WARNING-Call to 'addChild' of tag '%1' failed due to an index out "
                                  "of range! Tag was appended instead.")
                                  .arg(QString::fromUtf8(name));
        children.append(held);
    }
    ++childCount;

    if (previousIndex >= 0) {
        if (previous == this && previousIndex >= inserted)
            ++previousIndex;
        previous->removeChild(previousIndex);
    }

    tag->parent = this;
    if (list && list->listType == UNDEFINED)
        list->listType = tag->type;
    return tag;
}

void TagContainer::removeChild(int index)
{
    if (index < 0 || index >= childCount || index >= children.size())
        return;
    QSharedPointer<Tag> removed = children.at(index);
    removed->parent = nullptr;
    children.remove(index);
    --childCount;
    if (type == LIST && childCount == 0)
        static_cast<TagList*>(this)->listType = UNDEFINED;
    // `removed` goes here: the tag is destroyed unless someone else holds it.
}

void TagContainer::clear()
{
    QVector<QSharedPointer<Tag>> dropped;
    dropped.swap(children);
    childCount = 0;
    if (type == LIST)
        static_cast<TagList*>(this)->listType = UNDEFINED;
    for (const QSharedPointer<Tag>& c : qAsConst(dropped))
        c->parent = nullptr;
}

void TagContainer::appendNew(QSharedPointer<Tag> tag)
{
    tag->parent = this;
    if (type == LIST && childCount == 0)
        static_cast<TagList*>(this)->listType = tag->type;
    children.append(std::move(tag));
    ++childCount;
}
