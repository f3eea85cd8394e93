/*
 * Removes a tag from its container and its row from the model; undo reinserts the tag at the
 * stored row and rebuilds its items. Besides the tag's own mark, it rewrites the mark of every
 * descendant. Each descendant's in-tree mark and its mark while removed are packed into
 * savedStates. The mark restored depends on whether cleanAfter() holds after the step.
 */
#include "editor/nbtremovetagcommand.h"

#include "editor/tagitems.h"
#include "nbt/tagcontainer.h"

#include <QStandardItemModel>

namespace {

// Every tag below `tag` in pre-order (not `tag` itself).
void descendants(Tag* tag, QVector<Tag*>* out)
{
    // Only compounds and lists have children to walk; every other type ends the recursion.
    if (tag->type != Tag::COMPOUND && tag->type != Tag::LIST)
        return;
    for (const QSharedPointer<Tag>& child : qAsConst(tag->children)) {
        out->append(child.data());
        descendants(child.data(), out);
    }
}

} // namespace

NBTRemoveTagCommand::NBTRemoveTagCommand(NBTUndoState* state, QStandardItem* item)
    : StatefulUndoCommand(state)
{
    Tag* removedTag = tagOf(item);
    // If any of these checks fails, `container` stays null, so redo returns at once and undo never
    // passes its `removed` check.
    if (!removedTag || !item->parent() || !item->model() || !removedTag->parent)
        return;
    // The item's parent must carry the tag's own container, so the model and the tree agree before
    // anything is stored.
    if (tagOf(item->parent()) != removedTag->parent)
        return;
    container = removedTag->parent;
    tag = LuaObject::sharedOf(removedTag); // its container's own reference
    rootItem = item->model()->invisibleRootItem();
}

NBTRemoveTagCommand::~NBTRemoveTagCommand() = default;

void NBTRemoveTagCommand::redo()
{
    if (!container || !tag)
        return;
    parentItem = findTagItem(rootItem, container);
    if (!parentItem || tag->parent != container)
        return;

    // The row comes from the tag's place, never from an item kept since the
    // command was made (removing an ancestor first frees it).
    index = tag->getRow();
    container->removeChild(index);
    parentItem->removeRow(index);
    removed = true;
    markOnRedo();
}

void NBTRemoveTagCommand::undo()
{
    if (!removed || !container)
        return;
    parentItem = findTagItem(rootItem, container);
    if (!parentItem)
        return;

    // qBound keeps the stored row in range if the container now has fewer children than it had at
    // removal.
    container->addChild(tag.data(), qBound(0, index, int(container->childCount)));
    if (tag->parent != container)
        return;
    removed = false;
    markOnUndo();
    appendTagItems(parentItem, tag.data(), tag->getRow());
}

void NBTRemoveTagCommand::markOnRedo()
{
    const bool clean = cleanAfter();
    stateBefore = stateOf(tag.data());
    if (!clean)
        stateAfter = 0;
    setStateOf(tag.data(), stateAfter);

    QVector<Tag*> below;
    descendants(tag.data(), &below);
    for (Tag* t : qAsConst(below)) {
        const quint8 inTree = stateOf(t);
        // When the step is not clean, only the in-tree mark is kept. For example, a descendant
        // marked 1 is saved as 64 (1 << 6) and shows 0 while removed; a non-clean undo then
        // computes 64 | 0 and shifts it back to 1.
        quint8 saved = clean ? quint8((savedStates.value(t) & 0x3F) | (inTree << 6)) : quint8(inTree << 6);
        setStateOf(t, clean ? quint8(saved & 0x03) : 0);
        keepSaved(t, saved);
    }
}

void NBTRemoveTagCommand::markOnUndo()
{
    const bool clean = cleanAfter();
    stateAfter = stateOf(tag.data());
    if (clean)
        stateBefore = 2;
    setStateOf(tag.data(), stateBefore);

    QVector<Tag*> below;
    descendants(tag.data(), &below);
    for (Tag* t : qAsConst(below)) {
        const quint8 whileRemoved = stateOf(t);
        // After a clean undo, the mark held while removed goes into bits 0-1 and 2 goes into bits
        // 6-7 (128 is 2 << 6). A later clean redo then shows the removed mark again.
        quint8 saved = clean ? quint8(whileRemoved + 128)
                             : quint8((savedStates.value(t) & ~0x03) | whileRemoved);
        setStateOf(t, clean ? 2 : quint8(saved >> 6));
        keepSaved(t, saved);
    }
}

void NBTRemoveTagCommand::keepSaved(Tag* tag, quint8 saved)
{
    // A 0 byte carries no mark, so the entry is dropped and the hash only holds descendants with
    // something saved.
    if (saved)
        savedStates.insert(tag, saved);
    else
        savedStates.remove(tag);
}
