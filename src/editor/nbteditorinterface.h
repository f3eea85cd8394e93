#pragma once

// What the parts of an NBT editor page need of the page itself: the tree
// view, its item delegate, the style updater and whoever pushes undo
// commands reach the page only through this interface, so that each of them
// can be built and tested on its own. The page (NBTEditorModule) implements
// it; tests use a small host of real parts. Parts extend it, never redefine
// it. GUI thread only.

#include "lua/nbtfilecontext.h"

#include <QMetaObject>
#include <QStringList>

#include <functional>

class QObject;
class Tag;
struct NBTUndoState;

class NBTEditorInterface
{
public:
    NBTEditorInterface() = default;
    NBTEditorInterface(const NBTEditorInterface&) = delete;
    NBTEditorInterface& operator=(const NBTEditorInterface&) = delete;
    virtual ~NBTEditorInterface() = default;

    // The root of the open tree, owned by the page; null for an empty page.
    virtual Tag* rootTag() const = 0;
    // The open file's context. It never changes once the page is built, so
    // the style worker may keep a copy taken at its construction.
    virtual const NBTFileContext& fileContext() const = 0;
    // The page's change marks and undo stack; never null, lives as long as
    // the page.
    virtual NBTUndoState* undoState() = 0;
    // The style options that the style extensions gave `tag` ("BG-", "LT-",
    // "LC-", "IC-" entries in the order made); empty when it has none.
    virtual QStringList tagStyles(Tag* tag) const = 0;
    // True while a row editor is open.
    virtual bool isEditing() const = 0;
    // Calls `slot` in `receiver`'s thread each time a row editor opens or
    // closes (the tree view's editStartedOrStopped()); the connection ends
    // when `receiver` is destroyed.
    virtual QMetaObject::Connection connectEditingChanged(QObject* receiver,
                                                          std::function<void()> slot) = 0;
    // Schedules a repaint of the page (QWidget::update of the page).
    virtual void repaintEditor() = 0;
};
