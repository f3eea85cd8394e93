#include "editor/statefulundocommand.h"

#include "editor/nbtundostate.h"
#include "editor/tagitems.h"
#include "nbt/tagcontainer.h"

StatefulUndoCommand::StatefulUndoCommand(NBTUndoState* state)
    : state(state), position(state->undoStack.index())
{
}

TagContainer* StatefulUndoCommand::containerOf(const QStandardItem* item)
{
    Tag* tag = tagOf(item);
    return tag && (tag->type == Tag::COMPOUND || tag->type == Tag::LIST) ? static_cast<TagContainer*>(tag)
                                                                         : nullptr;
}

bool StatefulUndoCommand::cleanAfter() const
{
    return state->undoStack.cleanIndex() > position;
}

quint8 StatefulUndoCommand::stateOf(Tag* tag) const
{
    return state->tagStates.value(tag, 0);
}

void StatefulUndoCommand::setStateOf(Tag* tag, quint8 value)
{
    if (value == 0)
        state->tagStates.remove(tag);
    else
        state->tagStates.insert(tag, value);
}

void StatefulUndoCommand::markSubtree(Tag* tag, quint8 value)
{
    setStateOf(tag, value);
    if (tag->type == Tag::COMPOUND || tag->type == Tag::LIST) {
        for (const QSharedPointer<Tag>& child : qAsConst(tag->children))
            markSubtree(child.data(), value);
    }
}

void StatefulUndoCommand::markChangedOnRedo(Tag* tag, quint8& before, quint8& after)
{
    before = stateOf(tag);
    if (!cleanAfter())
        after = before == 2 ? 2 : 1;
    setStateOf(tag, after);
}

void StatefulUndoCommand::markChangedOnUndo(Tag* tag, quint8& before, quint8& after)
{
    after = stateOf(tag);
    if (cleanAfter())
        before = after == 2 ? 2 : 1;
    setStateOf(tag, before);
}
