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
#include <QRegularExpression>
#include <QThread>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initScriptingResources()
{
    Q_INIT_RESOURCE(scripting);
}

namespace {
constexpr double kDefaultTimeLimitSeconds = 5.0;

// The "name" of extension `id`'s manifest; without one, the name of its
// folder, as the extensions page shows it; the id when it has no folder.
QString manifestName(const QString& id)
{
    const QString folder = ExtensionsManager::extensionFolder(id);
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
} // namespace

NBTStyleWorker::NBTStyleWorker(const NBTFileContext& context)
    : loadedExtensions(enabledExtensions()), context(context)
{
    initScriptingResources();
    // Everything that reaches Lua is registered before the thread uses it.
    registerScriptingConverters();
    const QString enabled = loadedExtensions;
    for (const QString& id : enabled.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.insert(id, manifestName(id));
    const qint64 timeLimit = timeLimitMilliseconds();

    thread = new QThread;
    moveToThread(thread);
    connect(this, &NBTStyleWorker::startProcessing, this, &NBTStyleWorker::process);
    // The extensions' own code (their modules' top level) runs on the
    // worker's thread from the start, under the same budget as a pass.
    connect(thread, &QThread::started, this, [this, enabled, timeLimit] { setUp(enabled, timeLimit); });
    connect(thread, &QThread::finished, this, [this] { tearDown(); }, Qt::DirectConnection);
    thread->start();
}

NBTStyleWorker::~NBTStyleWorker()
{
    stopping.store(true);
    thread->quit();
    thread->wait();
    delete thread;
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

void NBTStyleWorker::setUp(const QString& enabled, qint64 timeLimit)
{
    if (stopping.load())
        return; // deleted before its thread got going
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    runtime = new LuaRuntime(workingDir + QStringLiteral("/APP/extensions"), false, true,
                             LuaRuntime::Libraries::Restricted);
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
    if (workingDir.isEmpty() || !script.open(QIODevice::ReadOnly) || !runtime->runScript(script.readAll())) {
        qDebug().noquote() << QStringLiteral("ERROR-NBT Editor style extension script failed to start!");
        delete runtime;
        runtime = nullptr;
        return;
    }
    // From here on every failure is an extension's: the user is told of
    // it in words of the extension (failures), not with Lua's raw message.
    runtime->setLogsErrors(false);
    // One call per extension: one that fails to load names itself and
    // keeps none of the others from loading.
    for (const QString& id : enabled.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        runtime->error = false;
        runtime->callFunction(QStringLiteral("RegisterExtension"), QGenericReturnArgument(), Q_ARG(QString, id));
        if (runtime->hasError()) {
            registrationFailures << describeFailure(id, names.value(id, id), runtime->lastError);
            registrationFailedIds << id;
        } else
            registered << id;
    }
}

void NBTStyleWorker::tearDown()
{
    delete runtime;
    runtime = nullptr;
    style.reset();
    database.reset();
}

void NBTStyleWorker::invokeProcessing(QString uuid, Tag* root)
{
    emit startProcessing(uuid, root);
}

QString NBTStyleWorker::describeFailure(const QString& id, const QString& name, const QString& luaMessage)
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
        return QStringLiteral("The style extension \"%1\" could not be loaded: its folder holds no \"main.lua\".")
            .arg(name);
    if (!m.hasMatch())
        return QStringLiteral("The style extension \"%1\" failed: %2").arg(name, luaMessage);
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
        return QStringLiteral("The style extension \"%1\" failed: %2").arg(name, m.captured(3));
    return QStringLiteral("The style extension \"%1\" failed at line %2 of %3: %4")
        .arg(name, m.captured(2), file, m.captured(3));
}

void NBTStyleWorker::recordFailure(const QString& id)
{
    failures << describeFailure(id, names.value(id, id), runtime->lastError);
    failedIds << id;
}

void NBTStyleWorker::process(QString uuid, Tag* root)
{
    workerUUID = uuid;
    styleMap.clear();
    failures = registrationFailures;
    failedIds = registrationFailedIds;
    bool status = false;
    {
        const QSharedPointer<Tag> copy = LuaObject::sharedOf(root);
        if (runtime && copy) {
            // Every extension's mains, each in a call of its own, in run
            // order; then one walk over the tree with the recursive
            // sub-extensions of them all, every one at each tag. An
            // extension that fails is left out and the pass made again
            // without it, so that it adds nothing to the map.
            QStringList excluded;
            bool again = true;
            while (again) {
                again = false;
                styleMap.clear();
                QStringList running;
                for (const QString& id : qAsConst(registered)) {
                    if (!excluded.contains(id))
                        running << id;
                }
                for (const QString& id : qAsConst(running)) {
                    runtime->error = false;
                    runtime->callFunction(QStringLiteral("RunExtension"), QGenericReturnArgument(), Q_ARG(QString, id),
                                          Q_ARG(Tag*, copy.data()), Q_ARG(NBTFileContext, context));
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
                                      Q_ARG(QString, running.join(QLatin1Char(','))), Q_ARG(Tag*, copy.data()),
                                      Q_ARG(NBTFileContext, context));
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
                    styleMap.clear();
                }
            }
            status = failures.isEmpty();
            // Lets go of the copy now rather than at some later collection,
            // so that the requester's reference is the last one.
            runtime->collectGarbage();
        }
    }
    emit finished(status);
}

void NBTStyleWorker::addToMap(Tag* tag, QString styleOption)
{
    styleMap[tag].append(styleOption);
}

void NBTStyleWorker::resetInMap(Tag* tag, QString styleOption)
{
    auto it = styleMap.find(tag);
    if (it == styleMap.end())
        return;
    QStringList& options = it.value();
    for (int i = options.size() - 1; i >= 0; --i) {
        if (options.at(i).startsWith(styleOption))
            options.removeAt(i);
    }
}
