#include "editor/nbtinserttagcommand.h"

#include "editor/tagitems.h"
#include "nbt/tagcontainer.h"

#include <QStandardItemModel>

NBTInsertTagCommand::NBTInsertTagCommand(NBTUndoState* state, QStandardItem* parentItem, Tag* tag)
    : StatefulUndoCommand(state),
      parentItem(parentItem),
      container(containerOf(parentItem)),
      tag(LuaObject::sharedOf(tag))
{
    if (parentItem && parentItem->model())
        rootItem = parentItem->model()->invisibleRootItem();
}

NBTInsertTagCommand::~NBTInsertTagCommand()
{
    // A tag left out of the tree goes with the command; its marks must not
    // outlive it, or a later tag at the same address would show them.
    if (tag && !tag->parent)
        markSubtree(tag.data(), 0);
}

void NBTInsertTagCommand::redo()
{
    if (!container || !tag)
        return;
    if (firstRedo) {
        index = container->childCount;
        firstRedo = false;
    }
    parentItem = findTagItem(rootItem, container);
    if (!parentItem)
        return;

    if (container->type == Tag::LIST)
        tag->name.clear();
    container->addChild(tag.data(), qBound(0, index, int(container->childCount)));
    if (tag->parent != container)
        return; // a list of another type refused it
    inserted = true;

    stateBefore = stateOf(tag.data());
    if (!cleanAfter())
        stateAfter = 2;
    markSubtree(tag.data(), stateAfter);
    appendTagItems(parentItem, tag.data(), tag->getRow());
}

void NBTInsertTagCommand::undo()
{
    if (!inserted || !container)
        return;
    parentItem = findTagItem(rootItem, container);
    if (!parentItem || tag->parent != container)
        return;

    const int row = tag->getRow();
    container->removeChild(row); // `tag` keeps it alive
    parentItem->removeRow(row);
    inserted = false;

    stateAfter = stateOf(tag.data());
    if (cleanAfter()) {
        stateBefore = 2;
        markSubtree(tag.data(), 2);
    } else {
        markSubtree(tag.data(), stateAfter);
    }
}
