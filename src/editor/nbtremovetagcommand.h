#pragma once

#include "editor/statefulundocommand.h"

#include <QHash>
#include <QPointer>
#include <QSharedPointer>

class QStandardItem;
class TagContainer;

// Takes a tag out of its container and its row out of the model; undo puts
// both back at the same row. The command keeps the tag alive while it is
// out of the tree. Grouped after the removal of one of its ancestors, the
// command finds no container item and does nothing; the ancestor's undo
// brings both back.
class NBTRemoveTagCommand : public StatefulUndoCommand
{
public:
    // `item` is the source-model item of the tag; a top-level item (no
    // parent item) is never removed. The item is read here only: it may be
    // gone by the time the command runs.
    NBTRemoveTagCommand(NBTUndoState* state, QStandardItem* item);
    ~NBTRemoveTagCommand() override;

    void redo() override;
    void undo() override;

private:
    // The tag's own mark and the marks of its descendants, both ways.
    void markOnRedo();
    void markOnUndo();
    void keepSaved(Tag* tag, quint8 saved);

    QStandardItem* parentItem = nullptr; // found again from rootItem at each run
    QPointer<TagContainer> container;
    int index = 0;                       // the tag's row in its container
    QStandardItem* rootItem = nullptr;   // the model's invisible root item
    QSharedPointer<Tag> tag;
    bool removed = false;                // the last redo took the tag out
    // Marks of the descendants while they are out of the tree: the mark in
    // the tree in bits 6-7, the mark while removed in bits 0-1; a 0 byte is
    // no entry.
    QHash<Tag*, quint8> savedStates;
};
