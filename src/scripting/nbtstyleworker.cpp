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

// The "name" of extension `id`'s manifest; the id when it has none.
QString manifestName(const QString& id)
{
    const QString folder = ExtensionsManager::extensionFolder(id);
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    if (folder.isEmpty() || !manifest.open(QIODevice::ReadOnly))
        return id;
    const QString name = QJsonDocument::fromJson(manifest.readAll()).object().value(QStringLiteral("name")).toString();
    return name.trimmed().isEmpty() ? id : name.trimmed();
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
    // One call per extension: one that fails to load names itself and
    // keeps none of the others from loading.
    for (const QString& id : enabled.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        runtime->error = false;
        runtime->callFunction(QStringLiteral("RegisterExtension"), QGenericReturnArgument(), Q_ARG(QString, id));
        if (runtime->hasError())
            registrationFailures << describeFailure(id, names.value(id, id), runtime->lastError);
        else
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
    if (!m.hasMatch())
        return QStringLiteral("The style extension \"%1\" failed: %2").arg(name, luaMessage);
    QString file = m.captured(1);
    if (file.startsWith(QLatin1String("...")))
        file = file.mid(3);
    // The file within the extension's folder where the path shows it.
    const QString marker = QLatin1Char('/') + id + QLatin1Char('/');
    const int at = file.lastIndexOf(marker, -1, Qt::CaseInsensitive);
    if (at >= 0)
        file = file.mid(at + marker.size());
    else if (file.contains(QLatin1Char('/')))
        file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    else // the program's own script: its line means nothing to the user
        return QStringLiteral("The style extension \"%1\" failed: %2").arg(name, m.captured(3));
    return QStringLiteral("The style extension \"%1\" failed at line %2 of %3: %4")
        .arg(name, m.captured(2), file, m.captured(3));
}

bool NBTStyleWorker::runExtension(const char* function, const QString& id, Tag* root)
{
    const QHash<Tag*, QStringList> before = styleMap;
    runtime->error = false;
    runtime->callFunction(QString::fromLatin1(function), QGenericReturnArgument(), Q_ARG(QString, id),
                          Q_ARG(Tag*, root), Q_ARG(NBTFileContext, context));
    if (!runtime->hasError())
        return true;
    // What it styled before the error is left out with the rest of it.
    styleMap = before;
    failures << describeFailure(id, names.value(id, id), runtime->lastError);
    return false;
}

void NBTStyleWorker::process(QString uuid, Tag* root)
{
    workerUUID = uuid;
    styleMap.clear();
    failures = registrationFailures;
    bool status = false;
    {
        const QSharedPointer<Tag> copy = LuaObject::sharedOf(root);
        if (runtime && copy) {
            // Every extension's mains, then every extension's walk over the
            // tree, each in run order; an extension whose main failed does
            // not walk.
            QStringList ran;
            for (const QString& id : qAsConst(registered)) {
                if (runExtension("RunExtension", id, copy.data()))
                    ran << id;
            }
            for (const QString& id : qAsConst(ran))
                runExtension("RunRecursion", id, copy.data());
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
