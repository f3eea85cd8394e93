#pragma once

// The page that shows and edits one NBT tree: a toolbar (undo, redo, one
// append button per tag type, a find bar) above an NBTTreeView that shows the
// tree through NBTSortProxyModel. Ten keyboard actions (Find, Delete, Copy,
// Cut, Paste, Undo, Redo, Move Up, Move Down, Rename) belong to the page and
// work while it is shown.
//
// Every change of the tree is an undo command pushed on the page's own stack
// (pushing performs it), followed by one refresh: the proxy is sorted again
// (unless the caller asks not to), the page repaints, the selection-dependent
// controls are re-evaluated and the style updater is asked for a new pass.
// Undo and redo run the same refresh, even when there was nothing to undo or
// redo.
//
// Ownership: the page owns the root tag handed to it (the whole tree), the
// item model, the proxy and the style updater (with its worker and thread).
// Teardown deletes the tree, the model, the proxy, then the updater, which
// stops a running style pass without waiting for it (the pass runs on a
// copy of the tree); the undo stack (and the tags its commands hold) goes
// after them.
//
// The workspace that opens a file builds one page with the file's root and
// context, listens to cleanStateChanged, and on save calls markSaved() before
// writing rootTag() back. GUI thread only; the style worker's thread reads
// the context, which never changes once the page is built, and copies of
// the tree made for it.

#include "editor/nbteditorinterface.h"
#include "editor/nbtundostate.h"
#include "lua/nbtfilecontext.h"

#include <QByteArray>
#include <QModelIndex>
#include <QPoint>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

class CustomButton;
class NBTSortProxyModel;
class NBTStyleUpdater;
class NBTTreeView;
class QAction;
class QLineEdit;
class QStandardItemModel;
class QUndoCommand;
class ResizeableStackedWidget;
class Tag;

class NBTEditorModule : public QWidget, public NBTEditorInterface
{
    Q_OBJECT
public:
    // Builds the page and loads `root` (may be null: an empty tree). The page
    // takes over `root`, which must have no other owner. The context is
    // copied and never changes afterwards. uiScale() must be set before.
    NBTEditorModule(const NBTFileContext& context, Tag* root, QWidget* parent = nullptr);
    ~NBTEditorModule() override;

    // Stores `root` and rebuilds the item model from it: one row for the
    // root, the tree sorted, the root expanded and, below it, every row that
    // is the only child of an expanded row; then a style pass is asked for.
    // A null root leaves an empty tree and asks for no pass. A different
    // root replacing a loaded one deletes the old tree, drops the undo
    // history and the change marks (they speak of the old tree) and the
    // styles of the old tree.
    void setRootTag(Tag* root);

    // The file is being saved: the undo stack becomes clean, every change
    // mark is dropped and the page repaints. Undo and redo stay available;
    // undoing past this point makes the page unclean again.
    void markSaved();

    // Pushes `command` on the undo stack (which performs it), then runs the
    // refresh; `sort` false skips the proxy's sort (a deletion changes no
    // order). Takes over `command`. Every change of the tree goes through
    // here.
    void pushCommand(QUndoCommand* command, bool sort = true);

    // The undo stack of the page (part of undoState()).
    QUndoStack* undoStack() { return &m_undoState.undoStack; }
    // The item of the tree view's `index` in the source model, and back.
    QModelIndex sourceIndex(const QModelIndex& viewIndex) const;
    QModelIndex viewIndex(const QModelIndex& sourceIndex) const;

    // NBTEditorInterface.
    Tag* rootTag() const override { return root.data(); }
    const NBTFileContext& fileContext() const override { return context; }
    NBTUndoState* undoState() override { return &m_undoState; }
    QStringList tagStyles(Tag* tag) const override;
    bool isEditing() const override;
    QMetaObject::Connection connectEditingChanged(QObject* receiver, std::function<void()> slot) override;
    void repaintEditor() override;

    // The parts of the page, built by the constructor and owned by it (the
    // widgets and actions as Qt children; model, proxy and updater
    // directly). Callers may read and connect them; they never delete them.
    NBTStyleUpdater* styleUpdater = nullptr;
    ResizeableStackedWidget* pageStack = nullptr; // page 0: the editor page
    CustomButton* undoButton = nullptr;
    CustomButton* redoButton = nullptr;
    CustomButton* byteTagButton = nullptr;
    CustomButton* shortTagButton = nullptr;
    CustomButton* intTagButton = nullptr;
    CustomButton* longTagButton = nullptr;
    CustomButton* floatTagButton = nullptr;
    CustomButton* doubleTagButton = nullptr;
    CustomButton* byteArrayTagButton = nullptr;
    CustomButton* intArrayTagButton = nullptr;
    CustomButton* longArrayTagButton = nullptr;
    CustomButton* stringTagButton = nullptr;
    CustomButton* listTagButton = nullptr;
    CustomButton* compoundTagButton = nullptr;
    // The twelve tag buttons in toolbar order: COMPOUND, LIST, STRING, BYTE,
    // SHORT, INT, LONG, FLOAT, DOUBLE, BYTE_ARRAY, INT_ARRAY, LONG_ARRAY. Each
    // carries its Tag::Type in the property "tagType".
    QVector<CustomButton*> tagButtons;
    QWidget* findSeparator = nullptr;
    CustomButton* findButton = nullptr; // checkable: opens and closes the find bar
    QLineEdit* findLineEdit = nullptr;
    CustomButton* findNextButton = nullptr;
    CustomButton* findPrevButton = nullptr;
    NBTTreeView* nbtTreeView = nullptr;
    QStandardItemModel* model = nullptr;    // source model: one item per tag (tagitems.h)
    NBTSortProxyModel* proxyModel = nullptr; // what the tree view shows
    QAction* findAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* moveUpAction = nullptr;
    QAction* moveDownAction = nullptr;
    QAction* renameAction = nullptr;

signals:
    // The undo stack's clean state changed: false once the tree differs from
    // the last saved (or loaded) state, true when it is back there.
    void cleanStateChanged(bool clean);

public slots:
    // Right click at `pos` (viewport coordinates): a menu of the enabled
    // Copy, Cut, Paste, Delete, Move Up and Move Down actions; no menu when
    // none is enabled or no row is at `pos`.
    void nbtTreeView_rightClicked(QPoint pos);
    // Enables the actions and tag buttons that fit the selection (and the
    // undo and redo controls by the stack); everything stays disabled while
    // a row editor is open.
    void nbtTreeView_selectionChanged();
    // The row editor committed: pushes an edit of `tag` to the name and
    // value of `dummyTag` (taken over) and refreshes.
    void nbtTreeView_tagEdited(Tag* tag, Tag* dummyTag);
    // Shows `data` in a new hex panel, added to pageStack as its current
    // page; the panel's closeRequested() goes to closeHexEditor().
    void nbtTreeView_hexEditorRequested(QByteArray data);
    // The menu of the tag types the current container accepts, below the
    // current row; the chosen type is appended to the container.
    void nbtTreeView_insertTagMenuRequested();
    // Called by the panel (the sender): an open row editor takes the
    // panel's bytes and commits; without one the bytes are dropped. The
    // panel is removed and deleted and page 0 shows again.
    void closeHexEditor();
    void undoButton_clicked();
    void redoButton_clicked();
    void canUndo_changed(bool canUndo);
    void canRedo_changed(bool canRedo);
    void cleanChanged_handler(bool clean);
    // The sender (one of tagButtons) decides the type appended to the
    // current container; any other sender does nothing.
    void appendTagButton_clicked();
    void findButton_clicked(bool checked);
    void findNextButton_clicked();
    void findPrevButton_clicked();
    void findAction_triggered();
    // Makes the next (forward) or previous row whose text holds the find
    // field's text the current row, wrapping around once (nbttreefind.h).
    void find(bool forward);
    // Removes every selected row as one undo step.
    void deleteAction_triggered();
    // Copy puts the selected tags on the clipboard as text; cut does so and
    // removes them only when the clipboard took the text; paste inserts the
    // clipboard's tags into the one selected compound or list as one step.
    void copyAction_triggered();
    void cutAction_triggered();
    void pasteAction_triggered();
    void undoAction_triggered();
    void redoAction_triggered();
    // The one selected element of a list changes place with its neighbour
    // above or below; it stays the selected row.
    void moveUpAction_triggered();
    void moveDownAction_triggered();
    // One selected row becomes the current row.
    void renameAction_triggered();

private:
    QAction* makeAction(const QString& text, const QList<QKeySequence>& shortcuts);
    CustomButton* makeToolbarButton(const QPixmap& icon, const QString& toolTip);
    QWidget* makeToolbar();
    QWidget* makeFindBar();
    // The sort, repaint, re-evaluation and style request after a change.
    void refresh(bool sort = true);
    // Expands `sourceIndex` and, while the row just expanded has exactly one
    // child, that child.
    void expandSingleChildChain(QModelIndex sourceIndex);
    // Whether the clipboard's text may go into `target` (a compound or a
    // list); reads only the text's head (nbtclipboarddata.h).
    bool canPaste(const Tag* target) const;
    // Appends a new tag of `type` (default name and value) to the container
    // of the current row through the undo stack, then opens the row editor
    // on it. Nothing for an invalid current row, a current tag that is not a
    // compound or list, or a list of another element type.
    void insertNewTag(int type);
    // Moves the one selected list element by `step` (-1 up, +1 down).
    void moveSelectedTag(int step);
    // The selected rows of the view (column 0), in the selection's order.
    QModelIndexList selectedRows() const;

    NBTFileContext context;
    QSharedPointer<Tag> root;
    NBTUndoState m_undoState;
};
