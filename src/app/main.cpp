#include "app/appstyle.h"
#include "app/mainwindow.h"
#include "services/appsettings.h"
#include "services/appversion.h"
#include "services/discordpresence.h"
#include "services/instance.h"
#include "services/logger.h"
#include "services/memorytuning.h"
#include "services/networkthread.h"
#include "services/notifs.h"
#include "services/singleinstanceguard.h"
#include "chunk/conversioncontext.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "scripting/converterscriptsinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "scripting/extensionsmanager.h"
#include "scripting/luascriptingconverters.h"
#include "world/consolecodec.h"
#include "widgets/appfonts.h"
#include "widgets/iconstore.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QLocale>
#include <QTimer>
#include <memory>

int main(int argc, char* argv[])
{
    tuneMemoryAllocator();
    // At most two instances: the first free key wins; with both held, leave quietly.
    // The environment may rename the keys so that test runs never meet a
    // real instance (or each other).
    QString keyBase = qEnvironmentVariable("VXL_INSTANCE_KEY_BASE");
    if (keyBase.isEmpty())
        keyBase = QStringLiteral("VXL_Instance_Key_");
    auto guard = std::make_unique<SingleInstanceGuard>(keyBase + QLatin1Char('1'));
    if (!guard->tryToRun()) {
        guard = std::make_unique<SingleInstanceGuard>(keyBase + QLatin1Char('2'));
        if (!guard->tryToRun())
            return 0;
        instanceIndex = 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QCoreApplication::setOrganizationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationVersion(appVersion);
    QSettings::setDefaultFormat(QSettings::NativeFormat);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption quitAfterStart(QStringLiteral("quit-after-start"),
                                            QStringLiteral("Start up, show the window, then quit (for smoke tests)."));
    parser.addOption(quitAfterStart);
    parser.process(app);

    AppSettings::instance();
    Logger::instance();
    qInstallMessageHandler(messageHandler);
    initConsoleRle();
    qDebug().noquote() << QStringLiteral("Voxelry %1 starting as instance %2")
                              .arg(QCoreApplication::applicationVersion())
                              .arg(instanceIndex + 1);

    // Types that cross threads in queued signals, and the Lua converters of
    // the program's own objects.
    registerConversionMetaTypes();
    registerConversionEngineMetaTypes();
    registerScriptingConverters();
    registerBlockRenderers();
    registerChunkRenderTask();
    // The program's own block database, unless the user put one of their own.
    BlockDatabaseInstaller::install(BlockDatabase::databasePath());
    // The same for the converter scripts (one unit: a user's change to any
    // of them keeps them all).
    ConverterScriptsInstaller::install(ConverterScriptsInstaller::defaultFolder());

    IconStore::instance();
    NetworkThread::instance();
    Notifs::instance();
    DiscordPresence::instance();
    ExtensionsManager::instance();
    addApplicationFonts();
    QLocale::setDefault(QLocale(QLocale::English));

    MainWindow window;
    const QSettings* settings = AppSettings::instance();
    if (settings->value(QStringLiteral("config/rememberGeometry")).toBool()
        && settings->contains(QStringLiteral("config/windowGeometry")))
        window.restoreGeometry(settings->value(QStringLiteral("config/windowGeometry")).toByteArray());
    window.show();

    if (parser.isSet(quitAfterStart))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);

    const int rc = QApplication::exec();
    qDebug().noquote() << QStringLiteral("Voxelry exiting");
    // The logger is a function-local static: stop feeding it before exit.
    qInstallMessageHandler(nullptr);
    return rc;
}
