#include "editor/nbtstyleupdater.h"

#include "editor/nbteditorinterface.h"
#include "nbt/tag.h"
#include "scripting/nbtstyleworker.h"
#include "services/notifs.h"

#include <QUuid>

const QString NBTStyleUpdater::kErrorMessage = QStringLiteral("A style extension error occurred! Check the debug log.");

NBTStyleUpdater::NBTStyleUpdater(NBTEditorInterface* editor) : editor(editor)
{
    worker = new NBTStyleWorker(editor->fileContext());
    connect(worker, &NBTStyleWorker::finished, this, &NBTStyleUpdater::workerFinished);
    editor->connectEditingChanged(this, [this] { editingChanged(); });
}

NBTStyleUpdater::~NBTStyleUpdater()
{
    delete worker;
    worker = nullptr;
}

void NBTStyleUpdater::update()
{
    if (editor->fileContext().standaloneFile)
        return;
    if (editor->isEditing()) {
        deferred = true;
        return;
    }
    const QString id = QUuid::createUuid().toString();
    if (!requestId.isEmpty()) {
        requestId = id;
        return;
    }
    if (!editor->rootTag())
        return;
    requestId = id;
    startPass();
}

void NBTStyleUpdater::editingChanged()
{
    if (deferred && !editor->isEditing()) {
        deferred = false;
        update();
    }
}

void NBTStyleUpdater::startPass()
{
    passCopy = LuaObject::sharedOf(Tag::cloneWithOrigin(editor->rootTag()));
    if (!passCopy) {
        // The page was emptied: nothing to style.
        requestId.clear();
        styles.clear();
        editor->repaintEditor();
        return;
    }
    worker->invokeProcessing(requestId, passCopy.data());
}

void NBTStyleUpdater::workerFinished(bool status)
{
    if (requestId.isEmpty())
        return;
    if (worker->workerUUID != requestId) {
        // The tree changed during the pass: its result is for an old tree.
        startPass();
        return;
    }
    requestId.clear();
    passCopy.reset();
    if (status) {
        styles = worker->styleMap;
        editor->repaintEditor();
    } else {
        Notifs::error(kErrorMessage);
    }
}
