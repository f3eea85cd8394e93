#pragma once

#include <QUndoCommand>
#include <QVector>

// Several NBT undo commands as one undo step (a multi-row delete, a paste of
// several tags). The caller appends the commands before the group is pushed;
// the group owns them.
class NBTGroupCommand : public QUndoCommand
{
public:
    NBTGroupCommand() = default;
    // Deletes the commands from the last appended to the first.
    ~NBTGroupCommand() override;

    // Runs the commands in append order.
    void redo() override;
    // Runs the commands in reverse append order, so that each one finds the
    // tree as its own redo left it.
    void undo() override;

    QVector<QUndoCommand*> commands; // owned, in append order
};
