#pragma once

#include "editor/statefulundocommand.h"

#include <QPointer>
#include <QSharedPointer>

class QStandardItem;
class TagContainer;

// Appends a tag to a container and its items to the container's item; the
// tag and its subtree are marked inserted. A list clears the tag's name; a
// non-empty list of another type refuses the tag, and then nothing changes
// (no row, no mark) and undo does nothing either.
class NBTInsertTagCommand : public StatefulUndoCommand
{
public:
    // `parentItem` is the source-model item of the container. The command
    // shares ownership of `tag`, which it keeps alive while it is out of
    // the tree.
    NBTInsertTagCommand(NBTUndoState* state, QStandardItem* parentItem, Tag* tag);
    ~NBTInsertTagCommand() override;

    void redo() override;
    void undo() override;

private:
    QStandardItem* parentItem;     // found again from rootItem at each run
    QPointer<TagContainer> container;
    QSharedPointer<Tag> tag;
    int index = 0;                 // the row, fixed at the first redo
    QStandardItem* rootItem = nullptr; // the model's invisible root item
    bool firstRedo = true;
    bool inserted = false;         // the last redo put the tag in
};
