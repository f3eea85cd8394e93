#pragma once

// Runs the enabled NBT style extensions over a copy of an editor's tree, on
// a thread of its own with its own restricted Lua runtime (extensions are
// downloaded code), and collects their style options per tag of the
// editor's tree (the copy's origins).
//
// Threads: made on the GUI thread, where its owner connects to it, then
// started: from then on the worker, its runtime, the "Style" object and
// every pass's tree live on the worker's thread. request() hands
// the worker a tree that is its own from then on: the requester keeps no
// reference to it, and the tree is read and freed on the worker's thread
// only. A pass's result comes back by value in finished(), queued.
//
// An extension that raises an error (or outlives the budget) adds nothing
// to the map and is named in `failures`; the others style as usual: each
// extension's mains run in a protected call of their own, and a walk in
// which one fails is made again without it. An extension that fails to load
// is left out of every pass and named in every pass's failures.
//
// Time: every call has a budget (the setting "extensions/timeLimitSeconds",
// 5 s when unset): one extension's mains, or one walk over the tree; what
// runs longer fails.
//
// Ending: retire() stops a running pass at its next Lua instruction (the
// runtime's interrupt flag), drops the requests not begun and ends the
// thread, without waiting; the worker is deleted on its thread once the
// thread ends, and the application waits for the threads still ending when
// it goes. A pass stopped so is no failure: it reports nothing. Deleting the
// worker instead (an owner that must know the thread has ended) stops a
// running pass the same way and waits for the thread.

#include "lua/nbtfilecontext.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class LuaDatabaseAccess;
class LuaNBTEditorStyle;
class LuaRuntime;
class QThread;
class Tag;

// What one pass made.
struct NBTStyleResult
{
    QString requestId;                    // as given to request()
    // Every extension ran without error (false as well when the built-in
    // script did not start: `scriptError` says why then).
    bool status = false;
    QHash<Tag*, QStringList> styleMap;    // style options per editor tag, in the order made
    QStringList failures;                 // the failed extensions (describeFailure)
    QStringList failedIds;                // their ids, in the same order
    QString scriptError;                  // why the built-in script did not start; empty when it did
};
Q_DECLARE_METATYPE(NBTStyleResult)

class NBTStyleWorker : public QObject
{
    Q_OBJECT
public:
    // Reads the enabled extensions in their run order from
    // ExtensionsManager (its last scan) and the settings; start() loads them
    // on the worker's thread. `context` is handed to every pass. GUI thread.
    explicit NBTStyleWorker(const NBTFileContext& context);
    // The same for the extensions `ids` (lower case, in this order), enabled
    // or not: the extensions page loads them so to tell which fail.
    NBTStyleWorker(const NBTFileContext& context, const QStringList& ids);
    // Stops a running pass, quits the thread and waits for it; the runtime
    // and the trees of the requests not begun go on the worker's thread
    // before the thread ends. Not for a retired worker (it deletes itself).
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
    // The same without the extension's name: "failed at line 3 of
    // main.lua: …", "could not be loaded: …", "failed: …".
    static QString failureReason(const QString& id, const QString& luaMessage);

    // Starts the worker's thread, which loads the extensions first. Once,
    // after the owner's connections: loaded() may come at once. GUI thread.
    void start();
    // Asks for a pass over `root`, a tree made for it (Tag::cloneWithOrigin)
    // that the worker takes over; null asks for nothing. Starts the worker
    // if it was not. Emits passRequested first. The requester's thread (GUI).
    void request(const QString& requestId, Tag* root);
    // Ends the worker without waiting (see the top); the caller forgets it.
    // GUI thread.
    void retire();

    const QString loadedExtensions;       // the ids it loads, joined with "," (enabledExtensions() by default)

signals:
    // On the requester's thread, within request(), before the worker has
    // the tree: `root` may be read during the emission only.
    void passRequested(QString requestId, Tag* root);
    // A pass ended (one that was stopped ends without it). Worker's thread.
    void finished(NBTStyleResult result);
    // The extensions were loaded (before any pass): those that failed, with
    // why each did (failureReason), in run order;
    // `scriptError` when the built-in script did not start (nothing was
    // loaded then). Not emitted when the worker ends first. Worker's thread.
    void loaded(QStringList failedIds, QStringList reasons, QString scriptError);

private slots:
    void addToMap(Tag* tag, QString styleOption);
    void resetInMap(Tag* tag, QString styleOption);

private:
    // On the worker's thread, before any pass.
    void setUp(const QString& extensionsFolder, const QString& enabled, qint64 timeLimit);
    void tearDown();
    // One pass over `root`. Worker's thread.
    void process(const QString& requestId, std::unique_ptr<Tag> root);
    // Adds the runtime's last error as the failure of extension `id`.
    void recordFailure(const QString& id);

    QThread* thread = nullptr;
    bool started = false;
    LuaRuntime* runtime = nullptr;        // null when the built-in script failed
    QSharedPointer<LuaNBTEditorStyle> style;
    QSharedPointer<LuaDatabaseAccess> database;
    NBTFileContext context;
    // The extensions that loaded, in run order, and the failures of those
    // that did not (reported in every pass, as they should have run).
    QStringList registered;
    QStringList registrationFailures;
    QStringList registrationReasons;
    QStringList registrationFailedIds;
    QString scriptError;
    // Extension id -> the name the user knows it by. Worker's thread.
    QHash<QString, QString> names;
    // The pass being run. Worker's thread.
    NBTStyleResult pass;
    // Set by retire() and the destructor; read by the runtime's hook.
    std::atomic<bool> stopping{false};
    std::atomic<bool> retired{false};
};
