#pragma once

// The tree of an NBT editor page: one row per tag, drawn by NBTItemDelegate
// and edited in place in a TagItemWidget. The view decides which presses and
// keys open the row editor, toggle a row or ask for the insert menu; when an
// editor closes it turns the editor's text into a free-standing tag of the
// same type and hands (tag, dummy) to the page in tagEdited. It never changes
// a tag itself. GUI thread only.

#include <QByteArray>
#include <QTreeView>

class NBTEditorInterface;
class NBTItemDelegate;
class Tag;
class TagItemWidget;

class NBTTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit NBTTreeView(NBTEditorInterface* module);
    ~NBTTreeView() override;

    // The dummy tag that the row editor's fields describe for `tag`, or null
    // when a value does not parse (the edit is dropped). `changed` tells
    // whether the name or the value differs from the tag's. Owned by the
    // caller.
    static Tag* dummyFromEditor(const TagItemWidget* editor, Tag* tag, bool* changed);
    // The bytes of a shown string: "%" and two hex digits become that byte,
    // every other character is kept as UTF-8.
    static QByteArray decodeString(const QString& text);

    // True while a row editor is open.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    int indentStep = 0;   // width of one level of nesting
    int indentMargin = 0; // left margin before the first level

signals:
    // The receiver takes over dummyTag.
    void tagEdited(Tag* tag, Tag* dummyTag);
    void hexEditorRequested(QByteArray data);
    void editStartedOrStopped();
    void insertTagMenuRequested();

public slots:
    void resizeEvent(QResizeEvent* e) override;
    void hexEditorRequest_handler(QByteArray data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    int depthOf(const QModelIndex& index) const;
    bool inExpanderZone(const QModelIndex& index, int x) const;
    bool inValueArea(const QModelIndex& index, int x) const;
    void openEditor(const QModelIndex& index);

    NBTEditorInterface* module;
    NBTItemDelegate* delegate;
};
