#pragma once

// Draws every row of the NBT tree and makes its in-place editor. A row is
// the background (an extension's "BG-" colour unless selected), the expand
// arrow, one reused TagItemWidget rendered into the row, and a narrow bar at
// the left edge for tags edited or inserted since the last save. GUI thread
// only.

#include <QPixmap>
#include <QStyledItemDelegate>

class NBTEditorInterface;
class NBTTreeView;
class TagItemWidget;

class NBTItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    NBTItemDelegate(NBTEditorInterface* module, NBTTreeView* view);
    ~NBTItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Does nothing: the view turns a closed editor into an undoable edit of
    // the tag, and the items carry nothing but their tags.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The icon an "IC-" style names: 1 .. 999999 the block database's list,
    // from 1000000 on the extensions' images. Null when there is none.
    static QPixmap styleIcon(int number);
    // The number of ancestors of `index`.
    static int depthOf(const QModelIndex& index);

    // Refilled for every row that is painted or measured; never shown.
    TagItemWidget* measureWidget;

private:
    NBTEditorInterface* module;
    NBTTreeView* view;
};
