#pragma once

#include "editor/statefulundocommand.h"

#include <QPointer>
#include <QSharedPointer>

// Gives a tag the name and value of a free-standing dummy tag (the row
// editor's result). Numbers, strings and arrays take name and value; a
// compound or a list takes only the name and keeps its children (so does any
// tag given a dummy of another type). The item of the row stays: it shows
// the tag it carries.
class NBTEditTagCommand : public StatefulUndoCommand
{
public:
    // Takes over `dummyTag`; keeps a copy of `tag` as it is now for undo.
    NBTEditTagCommand(NBTUndoState* state, Tag* tag, Tag* dummyTag);
    ~NBTEditTagCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<Tag> tag; // in the tree (or the root); the command does nothing once it is gone
    QSharedPointer<Tag> oldTag;
    QSharedPointer<Tag> newTag;
};
