#pragma once

#include <QHash>
#include <QUndoStack>

class Tag;

// The undo record of one NBT editor page: the change mark of every tag and
// the stack of the page's undo commands. The page holds it as a member and
// hands every command a pointer to it. GUI thread only.
//
// Change marks: absent or 0 unchanged since the last save, 1 edited,
// 2 inserted. The commands write them; the page only clears them on save.
//
// The stack is a plain QUndoStack without parent and without an undo limit:
// a page keeps its whole history until it is closed. Destroying the state
// destroys the stack, which deletes every command (and the tags that removal
// commands still hold).
struct NBTUndoState
{
    NBTUndoState() = default;
    NBTUndoState(const NBTUndoState&) = delete;
    NBTUndoState& operator=(const NBTUndoState&) = delete;

    // The saved state is here: the stack's clean index moves to its current
    // index and every change mark is dropped. Undo and redo stay available;
    // undoing past this point makes the stack unclean again.
    void markClean()
    {
        undoStack.setClean();
        tagStates.clear();
    }

    QHash<Tag*, quint8> tagStates;
    QUndoStack undoStack;
};
