#include "main/applicationentry.h"

#include "app/appstyle.h"
#include "chunk/blockstate.h"
#include "chunk/chunkmetatypes.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "main/mainwindow.h"
#include "platform/errormode.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/extensionsmanager.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"
#include "services/appversion.h"
#include "services/discordpresence.h"
#include "services/instance.h"
#include "services/logger.h"
#include "services/memorytuning.h"
#include "services/networkthread.h"
#include "services/notifs.h"
#include "services/singleinstanceguard.h"
#include "widgets/appfonts.h"
#include "widgets/iconstore.h"
#include "widgets/wheelguard.h"
#include "world/consolecodec.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// The tint index of water in the renderer's tint table.
constexpr quint8 kWaterTint = 6;

} // namespace

void prepareProgramData()
{
    // Types that cross threads in queued signals (each registered once, by
    // its owner), and the Lua converters of the program's own objects.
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

    addApplicationFonts();
    // Before any chunk is read: the top-down map tints water.
    waterBlockState.tintKind = kWaterTint;
}

int runApplication(int& argc, char** argv, const StartedHook& started)
{
    tuneMemoryAllocator();
    // At most two instances: the first free key wins; with both held, leave
    // quietly. The winning guard holds its key until the process ends.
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

    suppressCriticalErrorDialogs();
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    // Before any widget: the wheel scrolls past controls the user has not focused.
    WheelGuard::install();
    // Both names place the settings store: set before AppSettings exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationVersion(appVersion);
    QSettings::setDefaultFormat(QSettings::NativeFormat);

    QCommandLineParser parser;
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption quitAfterStart(QStringLiteral("quit-after-start"),
                                            QStringLiteral("Start up, show the window, then quit (for smoke tests)."));
    parser.addOption(quitAfterStart);
    // An option this build does not know (a launcher's or a newer build's)
    // is logged below and ignored: the window still opens.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help))
        parser.showHelp();
    if (parser.isSet(version))
        parser.showVersion();

    AppSettings::instance();
    Logger::instance();
    IconStore::instance();
    NetworkThread::instance();
    initConsoleRle();
    Notifs::instance();
    DiscordPresence::instance();
    ExtensionsManager::instance();
    qInstallMessageHandler(messageHandler);
    qDebug().noquote() << QStringLiteral("Voxelry %1 starting as instance %2")
                              .arg(QCoreApplication::applicationVersion())
                              .arg(instanceIndex + 1);

    for (const QString& option : parser.unknownOptionNames())
        qDebug().noquote() << QStringLiteral("WARNING-Unknown command-line option \"%1\" ignored.").arg(option);

    prepareProgramData();

    MainWindow* window = MainWindow::instance();
    // After the window: nothing built above depends on the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::AnyCountry));
    const QSettings* settings = AppSettings::instance();
    if (settings->value(QStringLiteral("config/rememberGeometry"), false).toBool())
        restoreWindowGeometry(window, settings->value(QStringLiteral("config/windowGeometry")).toByteArray());
    window->show();

    if (started) {
        QPointer<MainWindow> shown(window);
        QTimer::singleShot(0, &app, [started, shown] { started(shown.data()); });
    }
    if (parser.isSet(quitAfterStart))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);

    // The window is deleted when it is closed, or at the latest when exec
    // carries out the deletion scheduled for aboutToQuit.
    const int rc = QApplication::exec();
    qDebug().noquote() << QStringLiteral("Voxelry exiting");
    // The logger is a function-local static: stop feeding it before exit.
    qInstallMessageHandler(nullptr);
    return rc;
}
