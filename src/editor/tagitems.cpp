#include "editor/tagitems.h"

#include <QDebug>

namespace {

// The item of `tag` with the items of its subtree, not yet in a model.
QStandardItem* buildItems(Tag* tag)
{
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(tag), Qt::UserRole);
    if ((tag->type == Tag::COMPOUND || tag->type == Tag::LIST) && !tag->children.isEmpty()) {
        QList<QStandardItem*> rows;
        rows.reserve(tag->children.size());
        for (const QSharedPointer<Tag>& child : qAsConst(tag->children))
            rows.append(buildItems(child.data()));
        item->appendRows(rows);
    }
    return item;
}

} // namespace

QStandardItem* appendTagItems(QStandardItem* parent, Tag* tag, int row)
{
    if (!parent || !tag)
        return nullptr;
    if (row != -1 && (row < 0 || row > parent->rowCount())) {
        qWarning() << "appendTagItems: row" << row << "outside 0 .." << parent->rowCount()
                   << "- the item is appended";
        row = -1;
    }
    QStandardItem* item = buildItems(tag);
    if (row == -1)
        parent->appendRow(item);
    else
        parent->insertRow(row, item);
    return item;
}

QStandardItem* findTagItem(QStandardItem* parent, Tag* tag)
{
    if (!parent || !tag)
        return nullptr;
    const int rows = parent->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* child = parent->child(r, 0);
        if (!child)
            continue;
        if (tagOf(child) == tag)
            return child;
        if (QStandardItem* found = findTagItem(child, tag))
            return found;
    }
    return nullptr;
}
