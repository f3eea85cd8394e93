#include "editor/nbtstyleupdater.h"

#include "editor/nbteditorinterface.h"
#include "nbt/tag.h"
#include "scripting/extensionsmanager.h"
#include "scripting/nbtstyleworker.h"
#include "services/notifs.h"

#include <QSet>
#include <QUuid>

namespace {

// The extension failures already shown, by their text: a broken extension
// is reported once, not at every pass of every tab. Forgotten when the
// extensions change, so that one still broken after a change is shown again.
QSet<QString>& reportedFailures()
{
    static QSet<QString> reported;
    return reported;
}

} // namespace

const QString NBTStyleUpdater::kErrorMessage = QStringLiteral("A style extension error occurred! Check the debug log.");

NBTStyleUpdater::NBTStyleUpdater(NBTEditorInterface* editor) : editor(editor)
{
    makeWorker();
    editor->connectEditingChanged(this, [this] { editingChanged(); });
    connect(ExtensionsManager::instance(), &ExtensionsManager::extensionsChanged, this,
            &NBTStyleUpdater::extensionsChanged);
}

void NBTStyleUpdater::makeWorker()
{
    worker = new NBTStyleWorker(editor->fileContext());
    connect(worker, &NBTStyleWorker::finished, this, &NBTStyleUpdater::workerFinished);
}

void NBTStyleUpdater::extensionsChanged()
{
    reportedFailures().clear();
    // The worker loaded the extensions as they were: a new one loads them
    // as they are now, and the page is styled again by it. A pass of the
    // old worker stops with it and its result is not taken.
    delete worker;
    makeWorker();
    const bool running = !requestId.isEmpty();
    requestId.clear();
    passCopy.reset();
    if (running || editor->rootTag())
        update();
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
    if (status || !worker->failures.isEmpty()) {
        // The extensions that ran style the page; each that failed is named
        // once, with the line where it failed.
        styles = worker->styleMap;
        editor->repaintEditor();
        for (const QString& failure : qAsConst(worker->failures)) {
            if (reportedFailures().contains(failure))
                continue;
            reportedFailures().insert(failure);
            Notifs::error(failure);
        }
    } else {
        // The program's own style script did not start.
        Notifs::error(kErrorMessage);
    }
}
