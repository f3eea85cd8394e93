#pragma once

#include "editor/statefulundocommand.h"

#include <QPointer>

class QStandardItem;
class TagContainer;

// Moves the child at `fromRow` of a container to `toRow`, in the tree and in
// the model; undo moves it back. The editor moves a tag one place up or down,
// which exchanges it with its neighbour: both count as edited.
class NBTMoveTagCommand : public StatefulUndoCommand
{
public:
    // `parentItem` is the source-model item of the container. Rows outside
    // the container make a command that does nothing.
    NBTMoveTagCommand(NBTUndoState* state, QStandardItem* parentItem, int fromRow, int toRow);
    ~NBTMoveTagCommand() override;

    void redo() override;
    void undo() override;

private:
    bool move(int from, int to);

    QStandardItem* parentItem;         // found again from rootItem at each run
    QPointer<TagContainer> container;
    int fromRow;
    int toRow;
    QStandardItem* rootItem = nullptr; // the model's invisible root item
    QPointer<Tag> moved;               // the child at fromRow before redo
    QPointer<Tag> other;               // the child at toRow before redo
    quint8 otherStateBefore = 0;
    quint8 otherStateAfter = 0;
    bool done = false;                 // the last redo moved the tag
};
