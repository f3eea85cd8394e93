/*
 * Applies an in-place row edit to a tag by copying the name, and the value when the types match,
 * from a dummy tag. Undo copies the same fields back from a clone taken when the command is made.
 * Both directions go through copyNameAndValue and then update the tag's change mark through the
 * base class's markChanged helpers.
 */
#include "editor/nbtedittagcommand.h"

#include "nbt/tags.h"

namespace {

template <typename T>
void copyNumber(Tag* to, const Tag* from)
{
    // The caller has already checked that both tags have the same type, so both casts reach the
    // right class; TagString takes this path too, because it also holds a `value` field.
    static_cast<T*>(to)->value = static_cast<const T*>(from)->value;
}

// Name and value of `from` into `to`; the value only when both have the
// same type (a container's children are never touched).
void copyNameAndValue(Tag* to, const Tag* from)
{
    to->name = from->name;
    if (to->type != from->type)
        return;
    switch (to->type) {
    case Tag::BYTE: copyNumber<TagByte>(to, from); break;
    case Tag::SHORT: copyNumber<TagShort>(to, from); break;
    case Tag::INT: copyNumber<TagInt>(to, from); break;
    case Tag::LONG: copyNumber<TagLong>(to, from); break;
    case Tag::FLOAT: copyNumber<TagFloat>(to, from); break;
    case Tag::DOUBLE: copyNumber<TagDouble>(to, from); break;
    case Tag::STRING: copyNumber<TagString>(to, from); break;
    case Tag::BYTE_ARRAY:
    case Tag::INT_ARRAY:
    case Tag::LONG_ARRAY:
        static_cast<TagArray*>(to)->data = static_cast<const TagArray*>(from)->data;
        break;
    default: break;
    }
}

} // namespace

// `oldTag` is cloned before any edit runs, so undo restores the tag as it was when the command was
// made; a null `tag` makes both redo and undo return at once.
NBTEditTagCommand::NBTEditTagCommand(NBTUndoState* state, Tag* tag, Tag* dummyTag)
    : StatefulUndoCommand(state),
      tag(tag),
      oldTag(tag ? tag->clone() : nullptr),
      newTag(LuaObject::sharedOf(dummyTag))
{
}

NBTEditTagCommand::~NBTEditTagCommand() = default;

void NBTEditTagCommand::redo()
{
    if (!tag || !newTag)
        return;
    copyNameAndValue(tag, newTag.data());
    markChangedOnRedo(tag, stateBefore, stateAfter);
}

void NBTEditTagCommand::undo()
{
    if (!tag || !oldTag)
        return;
    copyNameAndValue(tag, oldTag.data());
    markChangedOnUndo(tag, stateBefore, stateAfter);
}
