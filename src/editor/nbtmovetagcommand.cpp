/*
 * Moves a container's child from one row to another in both the tag tree and the item model, and
 * marks both the moved tag and the tag that was at toRow as changed. The constructor stores the
 * container only when both rows hold a child and differ. Otherwise the container stays null, so
 * move returns false and both redo and undo do nothing.
 */
#include "editor/nbtmovetagcommand.h"

#include "editor/tagitems.h"
#include "nbt/tagcontainer.h"

#include <QStandardItemModel>

NBTMoveTagCommand::NBTMoveTagCommand(NBTUndoState* state, QStandardItem* parentItem, int fromRow, int toRow)
    : StatefulUndoCommand(state), parentItem(parentItem), fromRow(fromRow), toRow(toRow)
{
    TagContainer* c = containerOf(parentItem);
    if (!c || !parentItem->model())
        return;
    moved = c->child(fromRow);
    other = c->child(toRow);
    if (!moved || !other || fromRow == toRow)
        return;
    container = c;
    rootItem = parentItem->model()->invisibleRootItem();
}

NBTMoveTagCommand::~NBTMoveTagCommand() = default;

bool NBTMoveTagCommand::move(int from, int to)
{
    if (!container || !moved || !other)
        return false;
    parentItem = findTagItem(rootItem, container);
    // Rejects rows that are no longer valid and a model whose row count no longer matches the
    // tree, so children and item rows stay parallel.
    if (!parentItem || from >= container->children.size() || to >= container->children.size()
        || parentItem->rowCount() != container->children.size())
        return false;

    // QList::move puts the element at `from` at `to`. The take-and-insert below gives the same
    // order: with rows A B C and a move from 0 to 2, both give B C A.
    container->children.move(from, to);
    // QStandardItemModel cannot move rows (moveRow answers false), so the
    // row is taken out and put in again with its subtree.
    parentItem->insertRow(to, parentItem->takeRow(from));
    return true;
}

void NBTMoveTagCommand::redo()
{
    if (!move(fromRow, toRow))
        return;
    done = true;
    markChangedOnRedo(moved, stateBefore, stateAfter);
    markChangedOnRedo(other, otherStateBefore, otherStateAfter);
}

void NBTMoveTagCommand::undo()
{
    // Undo runs only after a redo that actually moved the tag, and it moves from toRow back to
    // fromRow.
    if (!done || !move(toRow, fromRow))
        return;
    done = false;
    markChangedOnUndo(moved, stateBefore, stateAfter);
    markChangedOnUndo(other, otherStateBefore, otherStateAfter);
}
