#include "scripting/nbtstyleworker.h"

#include "lua/luaruntime.h"
#include "nbt/tag.h"
#include "scripting/extensionsmanager.h"
#include "scripting/luadatabaseaccess.h"
#include "scripting/luanbteditorstyle.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initScriptingResources()
{
    Q_INIT_RESOURCE(scripting);
}

namespace {
constexpr double kDefaultTimeLimitSeconds = 5.0;

// The "name" of the manifest of extension `id` (below `extensionsFolder`);
// without one, the name of its folder, as the extensions page shows it; the
// id when it has no folder.
QString manifestName(const QString& extensionsFolder, const QString& id)
{
    const QString folder = ExtensionsManager::extensionFolderIn(extensionsFolder, id);
    if (folder.isEmpty())
        return id;
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    const QString name = manifest.open(QIODevice::ReadOnly)
                             ? QJsonDocument::fromJson(manifest.readAll())
                                   .object()
                                   .value(QStringLiteral("name"))
                                   .toString()
                                   .trimmed()
                             : QString();
    return name.isEmpty() ? QFileInfo(folder).fileName() : name;
}

// The threads of retired workers that have not ended yet. GUI thread.
QSet<QThread*>& endingThreads()
{
    static QSet<QThread*> threads;
    return threads;
}

// When the application object goes: a pass must not outlive it.
void waitForEndingThreads()
{
    const QSet<QThread*> threads = endingThreads();
    endingThreads().clear();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
}
} // namespace

NBTStyleWorker::NBTStyleWorker(const NBTFileContext& context)
    : NBTStyleWorker(context, enabledExtensions().split(QLatin1Char(','), Qt::SkipEmptyParts))
{
}

NBTStyleWorker::NBTStyleWorker(const NBTFileContext& context, const QStringList& ids)
    : loadedExtensions(ids.join(QLatin1Char(','))), context(context)
{
    initScriptingResources();
    // Everything that reaches Lua or crosses threads is registered before
    // the thread uses it.
    registerScriptingConverters();
    qRegisterMetaType<NBTStyleResult>();
    // The settings are read here: the GUI thread may be inside a group of
    // them (a scan of the extensions) while the worker's thread starts.
    const QString enabled = loadedExtensions;
    const QString folder = ExtensionsManager::extensionsFolder();
    const qint64 timeLimit = timeLimitMilliseconds();

    thread = new QThread;
    // The extensions' own code (their modules' top level) runs on the
    // worker's thread from the start, under the same budget as a pass.
    connect(thread, &QThread::started, this, [this, folder, enabled, timeLimit] { setUp(folder, enabled, timeLimit); });
    connect(thread, &QThread::finished, this, [this] { tearDown(); }, Qt::DirectConnection);
}

void NBTStyleWorker::start()
{
    // Not in the constructor: the thread may load everything and emit
    // loaded() before the owner, back from `new`, has connected to it.
    if (started)
        return;
    started = true;
    moveToThread(thread);
    thread->start();
}

NBTStyleWorker::~NBTStyleWorker()
{
    if (retired.load())
        return; // on its own thread, which has ended; the thread object goes on the GUI thread
    stopping.store(true);
    thread->quit();
    thread->wait();
    delete thread;
}

void NBTStyleWorker::retire()
{
    stopping.store(true);
    retired.store(true);
    if (!started) {
        // Never started: it and its thread are still the GUI thread's.
        delete thread;
        thread = nullptr;
        deleteLater();
        return;
    }
    // Whatever it still sends is for a page that no longer asks for it.
    disconnect(this, &NBTStyleWorker::finished, nullptr, nullptr);
    QThread* const ending = thread;
    static const bool waitsAtExit = (qAddPostRoutine(waitForEndingThreads), true);
    Q_UNUSED(waitsAtExit);
    endingThreads().insert(ending);
    // The worker goes on its own thread as the thread ends (after
    // tearDown); then the thread object on the GUI thread.
    connect(ending, &QThread::finished, this, &QObject::deleteLater, Qt::DirectConnection);
    connect(ending, &QThread::finished, qApp, [ending] {
        if (endingThreads().remove(ending))
            delete ending;
    }, Qt::QueuedConnection);
    ending->quit();
}

QString NBTStyleWorker::enabledExtensions()
{
    AppSettings* settings = AppSettings::instance();
    QStringList ids;
    for (const QString& id : qAsConst(ExtensionsManager::instance()->priorities)) {
        if (settings->value(QStringLiteral("app/extensions/%1/enabled").arg(id)).toBool())
            ids.append(id);
    }
    return ids.join(QLatin1Char(','));
}

qint64 NBTStyleWorker::timeLimitMilliseconds()
{
    bool ok = false;
    double seconds = AppSettings::instance()
                         ->value(QStringLiteral("extensions/timeLimitSeconds"), kDefaultTimeLimitSeconds)
                         .toDouble(&ok);
    if (!ok || !(seconds > 0.0) || seconds > 86400.0)
        seconds = kDefaultTimeLimitSeconds;
    return qMax<qint64>(1, qint64(seconds * 1000.0));
}

void NBTStyleWorker::setUp(const QString& extensionsFolder, const QString& enabled, qint64 timeLimit)
{
    if (stopping.load())
        return; // ended before its thread got going
    const QStringList ids = enabled.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        names.insert(id, manifestName(extensionsFolder, id));
    runtime = new LuaRuntime(extensionsFolder, false, true, LuaRuntime::Libraries::Restricted);
    runtime->setTimeLimit(timeLimit);
    runtime->setInterruptFlag(&stopping);
    runtime->registerClass(&LuaNBTEditorStyle::staticMetaObject);

    style.reset(new LuaNBTEditorStyle);
    connect(style.data(), &LuaNBTEditorStyle::addToMap, this, &NBTStyleWorker::addToMap);
    connect(style.data(), &LuaNBTEditorStyle::resetInMap, this, &NBTStyleWorker::resetInMap);
    runtime->setGlobalObject("Style", style);
    database.reset(new LuaDatabaseAccess);
    runtime->setGlobalObject("Database", database);

    QFile script(QStringLiteral(":/files/app/nbt_editor_styles_main.lua"));
    if (extensionsFolder.isEmpty())
        scriptError = QStringLiteral("no working folder is set");
    else if (!script.open(QIODevice::ReadOnly))
        scriptError = QStringLiteral("the script is missing from the program");
    else if (!runtime->runScript(script.readAll()))
        scriptError = runtime->lastError.isEmpty() ? QStringLiteral("it raised an error") : runtime->lastError;
    if (!scriptError.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ERROR-NBT Editor style extension script failed to start! ") + scriptError;
        delete runtime;
        runtime = nullptr;
        emit loaded(QStringList(), QStringList(), scriptError);
        return;
    }
    // From here on every failure is an extension's: the user is told of
    // it in words of the extension (failures), not with Lua's raw message.
    runtime->setLogsErrors(false);
    // One call per extension: one that fails to load names itself and
    // keeps none of the others from loading.
    for (const QString& id : ids) {
        runtime->error = false;
        runtime->callFunction(QStringLiteral("RegisterExtension"), QGenericReturnArgument(), Q_ARG(QString, id));
        if (stopping.load())
            return; // not a failure of the extension: the worker is ending
        if (runtime->hasError()) {
            registrationFailures << describeFailure(id, names.value(id, id), runtime->lastError);
            registrationReasons << failureReason(id, runtime->lastError);
            registrationFailedIds << id;
        } else
            registered << id;
    }
    emit loaded(registrationFailedIds, registrationReasons, QString());
}

void NBTStyleWorker::tearDown()
{
    // The requests not begun, with their trees, go here on the worker's
    // thread.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    delete runtime;
    runtime = nullptr;
    style.reset();
    database.reset();
}

void NBTStyleWorker::request(const QString& requestId, Tag* root)
{
    if (!root)
        return;
    // A pass runs on the worker's thread only, never on the requester's.
    start();
    emit passRequested(requestId, root);
    // The tree travels inside the queued call: if the worker ends before
    // the call is made, the tree is freed with it on the worker's thread.
    std::unique_ptr<Tag> tree(root);
    QMetaObject::invokeMethod(
        this, [this, requestId, tree = std::move(tree)]() mutable { process(requestId, std::move(tree)); },
        Qt::QueuedConnection);
}

QString NBTStyleWorker::describeFailure(const QString& id, const QString& name, const QString& luaMessage)
{
    return QStringLiteral("The style extension \"%1\" ").arg(name) + failureReason(id, luaMessage);
}

QString NBTStyleWorker::failureReason(const QString& id, const QString& luaMessage)
{
    // "<source>:<line>: <message>", the source a path that Lua may have
    // shortened to "...<end of path>".
    static const QRegularExpression located(QStringLiteral("^(.*?):(\\d+): (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = located.match(luaMessage);
    // The program's own loading of the extension found no "main.lua" in
    // its folder.
    static const QRegularExpression noMain(QStringLiteral("^module '([^']*)/main' not found"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch missing = noMain.match(m.hasMatch() ? m.captured(3) : luaMessage);
    if (missing.hasMatch() && missing.captured(1).compare(id, Qt::CaseInsensitive) == 0)
        return QStringLiteral("could not be loaded: its folder holds no \"main.lua\".");
    if (!m.hasMatch())
        return QStringLiteral("failed: %1").arg(luaMessage);
    QString file = m.captured(1);
    if (file.startsWith(QLatin1String("...")))
        file = file.mid(3);
    // Modules are named by their path below the extensions folder
    // ("<id>/lib/colours.lua"): the extension's own files show without its
    // folder, another extension's module with it. The program's own script
    // ("script") has no such path: its line would mean nothing to the user.
    const QString prefix = id + QLatin1Char('/');
    if (file.startsWith(prefix, Qt::CaseInsensitive))
        file = file.mid(prefix.size());
    else if (!file.contains(QLatin1Char('/')))
        return QStringLiteral("failed: %1").arg(m.captured(3));
    return QStringLiteral("failed at line %1 of %2: %3").arg(m.captured(2), file, m.captured(3));
}

void NBTStyleWorker::recordFailure(const QString& id)
{
    pass.failures << describeFailure(id, names.value(id, id), runtime->lastError);
    pass.failedIds << id;
}

void NBTStyleWorker::process(const QString& requestId, std::unique_ptr<Tag> root)
{
    if (stopping.load())
        return;
    pass = NBTStyleResult();
    pass.requestId = requestId;
    pass.failures = registrationFailures;
    pass.failedIds = registrationFailedIds;
    pass.scriptError = scriptError;
    {
        // Shared from here with the Lua values that the scripts make of it.
        const QSharedPointer<Tag> tree = LuaObject::sharedOf(root.release());
        if (runtime) {
            // Every extension's mains, each in a call of its own, in run
            // order; then one walk over the tree with the recursive
            // sub-extensions of them all, every one at each tag. An
            // extension that fails is left out and the pass made again
            // without it, so that it adds nothing to the map.
            QStringList excluded;
            bool again = true;
            while (again) {
                again = false;
                pass.styleMap.clear();
                QStringList running;
                for (const QString& id : qAsConst(registered)) {
                    if (!excluded.contains(id))
                        running << id;
                }
                for (const QString& id : qAsConst(running)) {
                    runtime->error = false;
                    runtime->callFunction(QStringLiteral("RunExtension"), QGenericReturnArgument(), Q_ARG(QString, id),
                                          Q_ARG(Tag*, tree.data()), Q_ARG(NBTFileContext, context));
                    if (stopping.load())
                        return; // stopped, not failed: nothing to report
                    if (runtime->hasError()) {
                        recordFailure(id);
                        excluded << id;
                        again = true;
                        break;
                    }
                }
                if (again || running.isEmpty())
                    continue;
                runtime->error = false;
                runtime->callFunction(QStringLiteral("RunRecursions"), QGenericReturnArgument(),
                                      Q_ARG(QString, running.join(QLatin1Char(','))), Q_ARG(Tag*, tree.data()),
                                      Q_ARG(NBTFileContext, context));
                if (stopping.load())
                    return;
                if (!runtime->hasError())
                    continue;
                const QString culprit = runtime->globalString("RUNNING_EXTENSION");
                if (running.contains(culprit)) {
                    recordFailure(culprit);
                    excluded << culprit;
                    again = true;
                } else {
                    // Not an extension's own code: the walk of none is kept.
                    for (const QString& id : qAsConst(running))
                        recordFailure(id);
                    pass.styleMap.clear();
                }
            }
            pass.status = pass.failures.isEmpty();
            // Lets go of the scripts' references to the tree now rather
            // than at some later collection, so that it is freed below.
            runtime->collectGarbage();
        }
    }
    emit finished(pass);
    pass = NBTStyleResult();
}

void NBTStyleWorker::addToMap(Tag* tag, QString styleOption)
{
    pass.styleMap[tag].append(styleOption);
}

void NBTStyleWorker::resetInMap(Tag* tag, QString styleOption)
{
    auto it = pass.styleMap.find(tag);
    if (it == pass.styleMap.end())
        return;
    QStringList& options = it.value();
    for (int i = options.size() - 1; i >= 0; --i) {
        if (options.at(i).startsWith(styleOption))
            options.removeAt(i);
    }
}
