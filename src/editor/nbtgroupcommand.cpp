/*
 * Runs a batch of owned undo commands forward in append order, and undoes and deletes them in
 * reverse order.
 */
#include "editor/nbtgroupcommand.h"

NBTGroupCommand::~NBTGroupCommand()
{
    for (int i = commands.size() - 1; i >= 0; --i)
        delete commands.at(i);
}

void NBTGroupCommand::redo()
{
    for (QUndoCommand* command : qAsConst(commands))
        command->redo();
}

void NBTGroupCommand::undo()
{
    for (int i = commands.size() - 1; i >= 0; --i)
        commands.at(i)->undo();
}
