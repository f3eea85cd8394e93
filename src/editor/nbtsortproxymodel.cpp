#include "editor/nbtsortproxymodel.h"

#include "editor/tagitems.h"

#include <QStandardItemModel>

namespace {

// Display rank of a tag type; a type outside the table ranks with compounds.
int typeRank(int type)
{
    switch (type) {
    case Tag::COMPOUND: return 0;
    case Tag::LIST: return 1;
    case Tag::BYTE: return 2;
    case Tag::SHORT: return 3;
    case Tag::INT: return 4;
    case Tag::LONG: return 5;
    case Tag::FLOAT: return 6;
    case Tag::DOUBLE: return 7;
    case Tag::STRING: return 8;
    case Tag::BYTE_ARRAY: return 9;
    case Tag::INT_ARRAY: return 10;
    case Tag::LONG_ARRAY: return 11;
    default: return 0;
    }
}

} // namespace

NBTSortProxyModel::NBTSortProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void NBTSortProxyModel::sort(int column, Qt::SortOrder order)
{
    // The cache finds a row's parent through the index's internal pointer,
    // which a QStandardItemModel sets to the parent item.
    caching = qobject_cast<QStandardItemModel*>(sourceModel()) != nullptr;
    QSortFilterProxyModel::sort(column, order);
    caching = false;
    keyedParent = nullptr;
    rowKeys.clear();
    rowKeys.squeeze();
}

NBTSortProxyModel::RowKey NBTSortProxyModel::keyOf(const QModelIndex& index)
{
    RowKey key;
    key.tag = tagOf(index);
    if (key.tag) {
        key.type = key.tag->type;
        key.name = key.tag->name;
        key.text = QString::fromUtf8(key.name);
    }
    return key;
}

const NBTSortProxyModel::RowKey* NBTSortProxyModel::cachedKey(const QModelIndex& index) const
{
    if (keyedParent != index.internalPointer() || index.row() >= rowKeys.size()) {
        const QModelIndex parent = index.parent();
        const QAbstractItemModel* model = index.model();
        const int rows = model->rowCount(parent);
        rowKeys.resize(0);
        rowKeys.reserve(rows);
        for (int r = 0; r < rows; ++r)
            rowKeys.append(keyOf(model->index(r, 0, parent)));
        keyedParent = index.internalPointer();
    }
    return &rowKeys.at(index.row());
}

bool NBTSortProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    RowKey leftKey;
    RowKey rightKey;
    const RowKey* a = nullptr;
    const RowKey* b = nullptr;
    if (caching && left.internalPointer() == right.internalPointer()) {
        a = cachedKey(left);
        b = cachedKey(right);
    } else {
        leftKey = keyOf(left);
        rightKey = keyOf(right);
        a = &leftKey;
        b = &rightKey;
    }

    if (!a->tag || !b->tag)
        return left.row() < right.row();
    if (a->type != b->type)
        return typeRank(a->type) < typeRank(b->type);
    // Different texts come from different names; equal texts may still come
    // from different bytes (malformed UTF-8 turns into the same U+FFFD).
    if (a->text == b->text && a->name == b->name) {
        // Container position. The item tree mirrors the tag tree, so the
        // source row is the tag's index among its siblings, without the
        // linear search of Tag::getRow (a list of 100,000 elements compares
        // this way for every pair).
        return left.row() < right.row();
    }
    return QString::localeAwareCompare(a->text, b->text) < 0;
}
