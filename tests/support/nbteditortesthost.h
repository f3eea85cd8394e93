#pragma once

// An NBT editor page made of real parts for the editor's tests: the tree
// (owned), its item model built with appendTagItems, a real undo state, a
// style map and an editing flag the test sets. Linked only by the tests
// that need it (vxl_editortesthost).

#include "editor/nbteditorinterface.h"
#include "editor/nbtundostate.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QStandardItemModel>

class NBTEditorTestHost : public QObject, public NBTEditorInterface
{
    Q_OBJECT
public:
    // Takes over `root` (may be null: an empty model). The root's item is
    // the only top-level row, as on the page.
    explicit NBTEditorTestHost(Tag* root, const NBTFileContext& context = NBTFileContext());
    // The undo stack (and the tags its commands hold) goes first, then the
    // model, then the tree.
    ~NBTEditorTestHost() override;

    Tag* rootTag() const override { return root.data(); }
    const NBTFileContext& fileContext() const override { return context; }
    NBTUndoState* undoState() override { return &undo; }
    QStringList tagStyles(Tag* tag) const override { return styles.value(tag); }
    bool isEditing() const override { return editing; }
    QMetaObject::Connection connectEditingChanged(QObject* receiver,
                                                  std::function<void()> slot) override;
    void repaintEditor() override;

    // Opens (true) or closes (false) the pretend row editor; emits
    // editStartedOrStopped() when the state changes.
    void setEditing(bool value);

    QStandardItemModel* model() { return &items; }
    // The root tag's item; null for an empty host.
    QStandardItem* rootItem() const { return items.invisibleRootItem()->child(0); }

    // Walks model and tree together from the root: each item carries the
    // tag at its row of the parent's tag, and has as many rows as its tag
    // has children. Empty when they agree, else where they first part.
    QString mismatch() const;

    QHash<Tag*, QStringList> styles;
    int repaintCount = 0;

signals:
    void editStartedOrStopped();

private:
    QSharedPointer<Tag> root;
    NBTFileContext context;
    QStandardItemModel items;
    bool editing = false;
    NBTUndoState undo; // last member: destroyed first
};
