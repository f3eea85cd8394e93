#pragma once

// Runs the enabled NBT style extensions over a copy of an editor's tree, on
// a thread of its own with its own restricted Lua runtime (extensions are
// downloaded code), and collects their style options per tag of the
// editor's tree (the copy's origins).
//
// Threads: made and deleted on the GUI thread; the runtime, the "Style"
// object and the map live on the worker's thread. A pass is requested by
// emitting startProcessing (or calling invokeProcessing) from the GUI
// thread; finished(status) comes back queued. `workerUUID` and `styleMap`
// may be read by the requester between finished and the next request only.
//
// An extension that raises an error (or outlives the budget) adds nothing
// to the map and is named in `failures`; the others style as usual: each
// extension's mains run in a protected call of their own, and a walk in
// which one fails is made again without it. An extension that fails to load
// is left out of every pass and named in every pass's failures.
//
// Time: every call has a budget (the setting "extensions/timeLimitSeconds",
// 5 s when unset): one extension's mains, or one walk over the tree; what
// runs longer fails. Deleting the worker stops a running pass at once and waits for its
// thread.

#include "lua/nbtfilecontext.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class LuaDatabaseAccess;
class LuaNBTEditorStyle;
class LuaRuntime;
class QThread;
class Tag;

class NBTStyleWorker : public QObject
{
    Q_OBJECT
public:
    // Reads the enabled extensions in their run order from
    // ExtensionsManager (its last scan) and the settings, then loads them on
    // the worker's thread. `context` is handed to every pass.
    explicit NBTStyleWorker(const NBTFileContext& context);
    // Stops a running pass, quits the thread and waits for it; the runtime
    // goes on the worker's thread before the thread ends.
    ~NBTStyleWorker() override;
    NBTStyleWorker(const NBTStyleWorker&) = delete;
    NBTStyleWorker& operator=(const NBTStyleWorker&) = delete;

    // The enabled extension ids in run order, joined with ",".
    static QString enabledExtensions();
    // The pass budget from the settings, in milliseconds.
    static qint64 timeLimitMilliseconds();
    // What the user is told of a failed extension: its name (the manifest's
    // "name", else its id) and, where the Lua message gives one, the line
    // and the file within the extension's folder.
    static QString describeFailure(const QString& id, const QString& name, const QString& luaMessage);

    // Fields, in order.
    QString workerUUID;                   // id of the pass being run or last run
    QHash<Tag*, QStringList> styleMap;    // style options per editor tag, in the order made
    QStringList failures;                 // the last pass's failed extensions (describeFailure)
    QStringList failedIds;                // their ids, in the same order
    const QString loadedExtensions;       // enabledExtensions() when the worker was made

signals:
    // `status`: every extension ran without error (false as well when the
    // built-in script failed, with `failures` empty then).
    // `root` is a copy made with Tag::cloneWithOrigin. The worker shares it
    // (LuaObject::sharedOf): a requester that keeps a QSharedPointer to it
    // shares it too; a copy nobody holds is owned by the worker from then.
    void startProcessing(QString workerUUID, Tag* root);
    void finished(bool status);

public slots:
    void process(QString workerUUID, Tag* root);
    void invokeProcessing(QString uuid, Tag* root);
    void addToMap(Tag* tag, QString styleOption);
    void resetInMap(Tag* tag, QString styleOption);

private:
    // On the worker's thread, before any pass.
    void setUp(const QString& enabled, qint64 timeLimit);
    void tearDown();
    // Adds the runtime's last error as the failure of extension `id`.
    void recordFailure(const QString& id);

    QThread* thread = nullptr;
    LuaRuntime* runtime = nullptr;        // null when the built-in script failed
    QSharedPointer<LuaNBTEditorStyle> style;
    QSharedPointer<LuaDatabaseAccess> database;
    NBTFileContext context;
    // The extensions that loaded, in run order, and the failures of those
    // that did not (reported in every pass, as they should have run).
    QStringList registered;
    QStringList registrationFailures;
    QStringList registrationFailedIds;
    // Extension id -> the name the user knows it by; read on the GUI thread.
    QHash<QString, QString> names;
    std::atomic<bool> stopping{false};
};
