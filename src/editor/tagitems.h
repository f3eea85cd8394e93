#pragma once

// The NBT editor's item model: one QStandardItem per tag, in column 0,
// carrying the Tag* under Qt::UserRole (a QVariant of the meta type "Tag*").
// The item tree mirrors the tag tree: an item's children are the items of
// its tag's children, in the same order. Items never own their tags.
// GUI thread only.

#include "nbt/tag.h"

#include <QModelIndex>
#include <QStandardItem>
#include <QVariant>

// Builds the item of `tag` and, for a compound or a list, the items of its
// whole subtree in child order, then places it under `parent`: appended when
// `row` is -1, otherwise inserted before `row` (a row outside 0..rowCount
// appends, with a warning). The subtree is complete before it joins the
// model, so a view sees one insertion. Returns the new item (owned by
// `parent`); null, with nothing built, for a null parent or tag.
QStandardItem* appendTagItems(QStandardItem* parent, Tag* tag, int row);

// The first item below `parent` (depth first, pre-order, column 0) that
// carries `tag`; `parent` itself is not tested. Null when none does. Commands
// search from the model's invisible root item each time they run, so that
// they never depend on item pointers kept from an earlier moment.
QStandardItem* findTagItem(QStandardItem* parent, Tag* tag);

// The Tag* under Qt::UserRole, or null when there is none. The items hold
// exactly a Tag*, read without a cast (the sort reads two per comparison);
// any other QObject pointer goes through qobject_cast.
inline Tag* tagOf(const QVariant& data)
{
    if (data.userType() == qMetaTypeId<Tag*>())
        return *static_cast<Tag* const*>(data.constData());
    return qvariant_cast<Tag*>(data);
}
inline Tag* tagOf(const QModelIndex& index)
{
    return tagOf(index.data(Qt::UserRole));
}
inline Tag* tagOf(const QStandardItem* item)
{
    return item ? tagOf(item->data(Qt::UserRole)) : nullptr;
}
