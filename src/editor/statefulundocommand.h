#pragma once

#include <QUndoCommand>

class QStandardItem;
class Tag;
class TagContainer;
struct NBTUndoState;

// Base of the NBT editor's single-tag undo commands: keeps the page's undo
// state and the change marks of the command's main tag (0 unchanged since the
// save, 1 edited, 2 inserted), so that undo and redo put back the marks that
// belong to the tree they leave behind. GUI thread only.
//
// A command sits at `position` on the stack: the stack's index when it was
// made, which is the row it takes once pushed (commands above the index are
// dropped by the push). "Clean after" means that the saved state includes
// this command (the clean index lies above `position`).
class StatefulUndoCommand : public QUndoCommand
{
public:
    // REQUIRES: `state` outlives the command (the stack that holds it is part
    // of the state).
    explicit StatefulUndoCommand(NBTUndoState* state);

protected:
    // The compound or list that `item` shows; null for another tag or none.
    static TagContainer* containerOf(const QStandardItem* item);

    bool cleanAfter() const;
    quint8 stateOf(Tag* tag) const;
    // Mark 0 removes the tag from the map.
    void setStateOf(Tag* tag, quint8 value);
    // Gives `tag` and, for a container, its whole subtree the mark.
    void markSubtree(Tag* tag, quint8 value);

    // The marks of a tag whose name or value a redo or undo changed, kept
    // in `before` and `after` between the two.
    void markChangedOnRedo(Tag* tag, quint8& before, quint8& after);
    void markChangedOnUndo(Tag* tag, quint8& before, quint8& after);

    quint8 stateBefore = 0;
    quint8 stateAfter = 0;
    NBTUndoState* state;
    int position;
};
