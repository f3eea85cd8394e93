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
#include <QThread>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initScriptingResources()
{
    Q_INIT_RESOURCE(scripting);
}

namespace {
constexpr double kDefaultTimeLimitSeconds = 5.0;
}

NBTStyleWorker::NBTStyleWorker(const NBTFileContext& context) : context(context)
{
    initScriptingResources();
    // Everything that reaches Lua is registered before the thread uses it.
    registerScriptingConverters();
    const QString enabled = enabledExtensions();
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
    runtime->callFunction(QStringLiteral("RegisterExtensions"), QGenericReturnArgument(), Q_ARG(QString, enabled));
    registrationFailed = runtime->hasError();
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

void NBTStyleWorker::process(QString uuid, Tag* root)
{
    workerUUID = uuid;
    styleMap.clear();
    bool status = false;
    {
        const QSharedPointer<Tag> copy = LuaObject::sharedOf(root);
        if (runtime && copy) {
            // The runtime never clears its error flag; a pass starts clean
            // so that one failure does not fail every later pass.
            runtime->error = false;
            runtime->callFunction(QStringLiteral("RunExtensions"), QGenericReturnArgument(),
                                  Q_ARG(Tag*, copy.data()), Q_ARG(NBTFileContext, context));
            status = !runtime->hasError() && !registrationFailed;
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
