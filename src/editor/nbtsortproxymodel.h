#pragma once

#include <QSortFilterProxyModel>
#include <QVector>

class Tag;

// The display order of the NBT tree: compounds, lists, then numbers, strings
// and arrays, each type by name in the locale's collation; list elements and
// equal names keep their container order. The proxy never sorts by itself
// (dynamic sorting is off): the editor calls sort(0, Qt::AscendingOrder)
// after loading and after every change. Its source is the editor's item model
// (tagitems.h). GUI thread only.
class NBTSortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit NBTSortProxyModel(QObject* parent = nullptr);

    // Sorts every level shown so far. While it runs, the type and name of
    // each row are read once per level rather than once per comparison.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    // Receives source indexes (siblings). Different types compare by their
    // display rank; equal types with byte-equal names by container position;
    // other names with QString::localeAwareCompare.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct RowKey
    {
        const Tag* tag = nullptr;
        int type = 0;
        QByteArray name;
        QString text; // the name as UTF-8 text
    };
    static RowKey keyOf(const QModelIndex& index);
    // The key of a row of the keyed parent; keys that parent's rows first
    // when it is another one. The pointer stays valid until another parent
    // is keyed.
    const RowKey* cachedKey(const QModelIndex& index) const;

    // The keys of one source parent's rows, filled and used only inside
    // sort(): the base class sorts one parent's rows at a time.
    bool caching = false;
    mutable const void* keyedParent = nullptr;
    mutable QVector<RowKey> rowKeys;
};
