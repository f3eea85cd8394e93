#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

class QStandardItem;

// One list of the world file sidebar (PLAYERS, MAPS or ALL FILES). It draws
// its rows itself (indentation, folder arrow, an icon by the entry's kind
// code or the player's face, the text) and is exactly as tall as the rows it
// shows: the sidebar's scroll area scrolls all lists together. A click left
// of a folder's icon opens or closes it without selecting or activating the
// row. The entries' roles are those of WorldFileSelectionModule. GUI thread
// only.
class WorldFileTreeView : public QTreeView
{
    Q_OBJECT
public:
    class WorldFileItemDelegate : public QStyledItemDelegate
    {
    public:
        // The view is not owned and outlives the delegate.
        explicit WorldFileItemDelegate(WorldFileTreeView* view) : m_view(view) {}
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    private:
        WorldFileTreeView* m_view;
    };

    WorldFileTreeView();
    ~WorldFileTreeView() override;

    // The sum of the row heights shown: the width of a plain scroll area,
    // the height of every visible row of a WorldFileProxyModel's source or
    // of a QStandardItemModel (0 for any other model).
    QSize sizeHint() const override;
    // No height of its own beyond the rows: a scroll area's minimum makes
    // room for scroll bars, which this view never shows.
    QSize minimumSizeHint() const override;

    // True when `index` has children and `point` (viewport coordinates) lies
    // left of its icon: the area whose click toggles the folder.
    bool inExpanderArea(const QPoint& point, const QModelIndex& index) const;
    // The heights of `item`'s row (0 when not shown) and of all rows below
    // it. `direct`: the view shows the item's model itself, not a proxy.
    int visibleRowsHeight(QStandardItem* item, bool direct) const;

    int baseIndent;
    int levelIndent;
    QPixmap fileIcon;
    QPixmap folderIcon;
    QPixmap nbtIcon;
    QPixmap playerIcon;
    QPixmap mapIcon;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    WorldFileItemDelegate* m_delegate;
};
