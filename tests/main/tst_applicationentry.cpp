#include "testsupport.h"
#include "app/startwidget.h"
#include "chunk/blockstate.h"
#include "conversion/errorstatus.h"
#include "main/applicationentry.h"
#include "main/mainwindow.h"
#include "modalanswer.h"
#include "services/appsettings.h"
#include "services/instance.h"
#include "services/singleinstanceguard.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <QMetaType>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <memory>
#include <vector>

// The start-up sequence in a process of its own, as the program runs it.
// The child prints what it finds once the window is up, one "key=value" a
// line, then closes the window, which must end the event loop.

namespace {

const char* const kMetaTypeNames[] = {
    "Tag::Type",     "Tag*",           "NBTFileContext",  "ConversionContext",    "ErrorStatus",
    "AreaDelegator2", "QVector<Chunk*>", "JSONValue::Type", "JSONValue*",           "ConversionTableEntry",
    "ChunkBlockEntry", "LookupTableEntry", "Area",          "ProgressStat",
};

void print(const QString& key, const QString& value)
{
    QFile out;
    if (out.open(stdout, QIODevice::WriteOnly))
        out.write((key + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8());
}

// Connected by name (SIGNAL/SLOT), so a queued call finds the argument type
// by its registered name only, as a queued signal between the program's
// threads does.
class StatusSender : public QObject
{
    Q_OBJECT
signals:
    void sent(ErrorStatus status);
};

class StatusReceiver : public QObject
{
    Q_OBJECT
public:
    bool received = false;
    ErrorStatus status;
public slots:
    void take(ErrorStatus s)
    {
        received = true;
        status = s;
    }
};

// Whether `done` came true within `ms`; the caller says when it did not.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

void report(MainWindow* window)
{
    print(QStringLiteral("instanceIndex"), QString::number(instanceIndex));
    const QString work = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    for (const char* tool : {"EDITOR", "CONVERTER", "PRUNER"}) {
        const QString dir = work + QLatin1Char('/') + QLatin1String(tool) + QStringLiteral("/workspaces/")
                            + QString::number(instanceIndex);
        print(QStringLiteral("workspaces/") + QLatin1String(tool), QDir(dir).exists() ? "yes" : "no");
    }
    for (const char* name : kMetaTypeNames)
        print(QStringLiteral("metatype ") + QLatin1String(name), QString::number(QMetaType::type(name)));

    StatusSender sender;
    StatusReceiver receiver;
    QObject::connect(&sender, SIGNAL(sent(ErrorStatus)), &receiver, SLOT(take(ErrorStatus)), Qt::QueuedConnection);
    std::unique_ptr<QThread> thread(
        QThread::create([&sender] { emit sender.sent(ErrorStatus(0, QStringLiteral("disk full"))); }));
    thread->start();
    thread->wait();
    waitUntil([&receiver] { return receiver.received; }, 5000);
    print(QStringLiteral("errorStatus"),
          receiver.received ? QString::number(receiver.status.code) + QLatin1Char(':') + receiver.status.message
                            : QStringLiteral("lost"));

    for (int id = 0; id < 4; ++id)
        print(QStringLiteral("font%1").arg(id), QFontDatabase::applicationFontFamilies(id).join(QLatin1Char(',')));
    print(QStringLiteral("locale"), QLocale::languageToString(QLocale().language()));
    print(QStringLiteral("waterTint"), QString::number(waterBlockState.tintKind));
    print(QStringLiteral("dpiScale"), QString::number(double(dpiScale())));
    print(QStringLiteral("uiScale"), QString::number(double(uiScale())));
    print(QStringLiteral("size"), QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
    print(QStringLiteral("visible"), window->isVisible() ? "yes" : "no");
}

} // namespace

// argv: "close" closes the window once the start page is done; anything
// else leaves it to --quit-after-start. Arguments from the second on go to
// the program as they stand.
VXL_TEST_CHILD(runProgram)
{
    static QByteArray program("voxelry");
    static QByteArray quit("--quit-after-start");
    static QList<QByteArray> extra;
    const bool close = args.value(0) == QLatin1String("close");
    for (int i = 1; i < args.size(); ++i)
        extra << args.at(i).toLocal8Bit();
    std::vector<char*> argvList{program.data()};
    if (!close)
        argvList.push_back(quit.data());
    for (QByteArray& arg : extra)
        argvList.push_back(arg.data());
    int argc = int(argvList.size());
    argvList.push_back(nullptr);
    char** argv = argvList.data();
    return runApplication(argc, argv, [close](MainWindow* window) {
        if (!window) {
            print(QStringLiteral("window"), QStringLiteral("gone"));
            return;
        }
        report(window);
        if (!close)
            return;
        // Closed as a user closes it, once the start page has settled.
        const bool settled =
            waitUntil([window] { return window->startWidget->stack()->currentIndex() == 1; }, 60000);
        print(QStringLiteral("startSettled"), settled ? QStringLiteral("yes") : QStringLiteral("no"));
        window->close();
        QTimer::singleShot(30000, [] {
            print(QStringLiteral("loop"), QStringLiteral("still running"));
            QCoreApplication::exit(5);
        });
    });
}

// Runs the program with --quit-after-start and answers the message box that
// says it cannot start, when one shows: prints "message=<its text>" and
// "title=<its title>", keeps a picture of it when VXL_SCREENSHOT_DIR is
// set, and presses its button.
VXL_TEST_CHILD(runProgramAnswering)
{
    static QByteArray program("voxelry");
    static QByteArray quit("--quit-after-start");
    qAddPreRoutine([] {
        vxltest::answerDialog<QMessageBox>(QCoreApplication::instance(), [](QMessageBox* box) {
            print(QStringLiteral("message"), box->text());
            print(QStringLiteral("title"), box->windowTitle());
            const QString shots = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
            if (!shots.isEmpty())
                box->grab().save(shots + QStringLiteral("/cannot-start.png"));
            box->button(QMessageBox::Ok)->click();
        });
    });
    char* argv[] = {program.data(), quit.data(), nullptr};
    int argc = 2;
    return runApplication(argc, argv);
}

class TestApplicationEntry : public QObject
{
    Q_OBJECT

    QString m_keyBase;

    struct Run
    {
        int exitCode = -1;
        QMap<QString, QString> values;
        QByteArray out;
        QByteArray err;
    };

    // Runs the program in a child with the given environment changes.
    Run runProgram(const QStringList& args, const QMap<QByteArray, QByteArray>& env = {},
                   const QString& child = QStringLiteral("runProgram"))
    {
        QMap<QByteArray, QByteArray> saved;
        for (auto it = env.begin(); it != env.end(); ++it) {
            saved[it.key()] = qgetenv(it.key().constData());
            qputenv(it.key().constData(), it.value());
        }
        std::unique_ptr<QProcess> p(vxltest::startChild(child, args));
        Run run;
        if (p->waitForFinished(120000)) {
            run.exitCode = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
        } else {
            p->kill();
            p->waitForFinished();
        }
        for (auto it = saved.begin(); it != saved.end(); ++it)
            qputenv(it.key().constData(), it.value());
        run.out = p->readAllStandardOutput();
        run.err = p->readAllStandardError();
        for (const QByteArray& line : run.out.split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                run.values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return run;
    }

    static void setSetting(const QString& key, const QVariant& value)
    {
        if (value.isValid())
            AppSettings::instance()->setValue(key, value);
        else
            AppSettings::instance()->remove(key);
        AppSettings::instance()->sync();
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (the start page initialises the OpenGL engine)");
        // Keys of this test run only.
        m_keyBase = QStringLiteral("VXL_Test_Entry_%1_").arg(QCoreApplication::applicationPid());
        qputenv("VXL_INSTANCE_KEY_BASE", m_keyBase.toUtf8());
    }

    void secondInstanceStartsAndEnds()
    {
        SingleInstanceGuard first(m_keyBase + QLatin1Char('1'));
        QVERIFY(first.tryToRun());
        setSetting(QStringLiteral("config/rememberGeometry"), false);
        // A German system locale, so that English can only come from main.
        const Run run = runProgram({QStringLiteral("close")}, {{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.values.value("instanceIndex"), QStringLiteral("1"));
        for (const char* tool : {"EDITOR", "CONVERTER", "PRUNER"})
            QCOMPARE(run.values.value(QStringLiteral("workspaces/") + tool), QStringLiteral("yes"));
        // One table, resolved by name in the program's own process.
        QSet<int> ids;
        for (const char* name : kMetaTypeNames) {
            const int id = run.values.value(QStringLiteral("metatype ") + name).toInt();
            QVERIFY2(id != QMetaType::UnknownType, name);
            ids << id;
        }
        QCOMPARE(ids.size(), 14);
        QCOMPARE(run.values.value("errorStatus"), QStringLiteral("0:disk full"));
        QCOMPARE(run.values.value("font0"), QStringLiteral("Lato"));
        QCOMPARE(run.values.value("font1"), QStringLiteral("Lato"));
        QCOMPARE(run.values.value("font2"), QStringLiteral("Lato"));
        QCOMPARE(run.values.value("font3"), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(run.values.value("locale"), QStringLiteral("English"));
        QCOMPARE(run.values.value("waterTint"), QStringLiteral("6"));
        QCOMPARE(run.values.value("size"), QStringLiteral("1000x700"));
        QCOMPARE(run.values.value("visible"), QStringLiteral("yes"));
        QCOMPARE(run.values.value("startSettled"), QStringLiteral("yes"));
        // Closing ended the loop (no timeout line) and the program said so.
        QVERIFY(!run.values.contains("loop"));
        QVERIFY(run.err.contains("starting as instance 2"));
        QVERIFY(run.err.contains("Voxelry exiting"));
    }

    void unknownOptionIsLoggedAndIgnored()
    {
        setSetting(QStringLiteral("config/rememberGeometry"), false);
        const Run run = runProgram({QStringLiteral("quit"), QStringLiteral("--no-such-option"),
                                    QStringLiteral("-z")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.values.value("visible"), QStringLiteral("yes"));
        QVERIFY2(run.err.contains("WARNING-Unknown command-line option \"no-such-option\" ignored."),
                 run.err.constData());
        QVERIFY2(run.err.contains("WARNING-Unknown command-line option \"z\" ignored."), run.err.constData());
    }

    void bothKeysHeldLeavesAtOnce()
    {
        SingleInstanceGuard first(m_keyBase + QLatin1Char('1'));
        SingleInstanceGuard second(m_keyBase + QLatin1Char('2'));
        QVERIFY(first.tryToRun());
        QVERIFY(second.tryToRun());
        const Run run = runProgram({});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.isEmpty(), run.out.constData());
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    }

    // A temporary folder nobody can write in keeps no one from starting.
    void startsWithoutATemporaryFolder()
    {
        const QString root = vxltest::makeTempDir("notemp");
        QVERIFY(vxltest::writeFile(root + "/file", "not a folder"));
        setSetting(QStringLiteral("config/rememberGeometry"), false);
        const Run run = runProgram({}, {{"TMPDIR", QFile::encodeName(root + "/file/tmp")}});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.values.value("instanceIndex"), QStringLiteral("0"));
        QCOMPARE(run.values.value("visible"), QStringLiteral("yes"));
    }

    // With no folder to hold the run lock, the program says so on the
    // terminal, and in a window where there is a screen, and ends with 1.
    void saysWhyItCannotStart_data()
    {
        QTest::addColumn<bool>("screen");
        QTest::newRow("with a screen") << true;
        QTest::newRow("without a screen") << false;
    }

    void saysWhyItCannotStart()
    {
        QFETCH(bool, screen);
        const QString root = vxltest::makeTempDir("nolock");
        QVERIFY(vxltest::writeFile(root + "/file", "not a folder"));
        QMap<QByteArray, QByteArray> env {{"TMPDIR", QFile::encodeName(root + "/file/tmp")},
                                          {"XDG_CACHE_HOME", QFile::encodeName(root + "/file/cache")},
                                          {"XDG_RUNTIME_DIR", QByteArray()}};
        if (!screen) {
            env.insert("DISPLAY", QByteArray());
            env.insert("WAYLAND_DISPLAY", QByteArray());
            env.insert("QT_QPA_PLATFORM", QByteArray());
        }
        const Run run = runProgram({}, env, QStringLiteral("runProgramAnswering"));
        QCOMPARE(run.exitCode, 1);
        const QString said = QStringLiteral("Voxelry cannot start: it could not check whether it is already running. "
                                            "No folder could hold its run lock (XDG_RUNTIME_DIR is not set; the "
                                            "temporary folder \"%1\" does not exist; \"%2\": ")
                                 .arg(root + "/file/tmp", root + "/file/cache/Voxelry/run");
        QVERIFY2(QString::fromLocal8Bit(run.err).startsWith(said), run.err.constData());
        if (screen) {
            QCOMPARE(run.values.value("title"), QStringLiteral("Voxelry"));
            const QString message = run.values.value("message");
            QVERIFY2(message.startsWith(said) && QString::fromLocal8Bit(run.err).startsWith(message + "\n"),
                     qPrintable(message));
        } else {
            QVERIFY(!run.values.contains("message"));
        }
        // Nothing of the program started.
        QVERIFY(!run.values.contains("visible"));
        QVERIFY(!run.err.contains("starting as instance"));
    }

    void geometryAndScale_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QByteArray>("geometry");
        QTest::addColumn<QByteArray>("fontDpi");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("dpiScale");

        QWidget saved;
        saved.setGeometry(30, 40, 900, 640);
        const QByteArray blob = saved.saveGeometry();
        QTest::newRow("remembered") << true << blob << QByteArray("96") << "900x640" << "1";
        QTest::newRow("not remembered: stored value ignored") << false << blob << QByteArray("96") << "1000x700"
                                                              << "1";
        QTest::newRow("corrupt blob") << true << QByteArray("\x01\xD9\xD0\xCB garbage", 12) << QByteArray("96")
                                      << "1000x700"
                                      << "1";
        QTest::newRow("72 dpi screen counts as 96") << true << blob << QByteArray("72") << "900x640" << "1";
        // The pages' minimum widths grow with the scale and may widen the
        // window; its height stays the unscaled 700.
        QTest::newRow("144 dpi desktop, size unscaled") << false << QByteArray() << QByteArray("144") << "unscaled"
                                                        << "1.5";
    }

    void geometryAndScale()
    {
        QFETCH(bool, remember);
        QFETCH(QByteArray, geometry);
        QFETCH(QByteArray, fontDpi);
        QFETCH(QString, size);
        QFETCH(QString, dpiScale);
        setSetting(QStringLiteral("config/rememberGeometry"), remember);
        setSetting(QStringLiteral("config/windowGeometry"), geometry.isEmpty() ? QVariant() : QVariant(geometry));
        setSetting(QStringLiteral("config/scaleFactor"), 0);
        const Run run = runProgram({}, {{"QT_FONT_DPI", fontDpi}});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        if (size == QLatin1String("unscaled")) {
            const QStringList wh = run.values.value("size").split(QLatin1Char('x'));
            QCOMPARE(wh.size(), 2);
            QCOMPARE(wh[1].toInt(), 700);
            QVERIFY2(wh[0].toInt() >= 1000 && wh[0].toInt() < 1500, qPrintable(wh[0]));
        } else {
            QCOMPARE(run.values.value("size"), size);
        }
        QCOMPARE(run.values.value("dpiScale"), dpiScale);
        AppSettings::instance()->sync();
        const QVariant stored = AppSettings::instance()->value(QStringLiteral("config/windowGeometry"));
        if (remember) {
            // Written back at exit: the blob of the window as it was.
            QCOMPARE(screenOfSavedGeometry(stored.toByteArray()), 0);
            // Where it was put, not a title bar's height lower: a start
            // after a start leaves the window in its place.
            if (size == QLatin1String("900x640"))
                QCOMPARE(clientRectOfSavedGeometry(stored.toByteArray(), nullptr), QRect(30, 40, 900, 640));
        } else {
            QCOMPARE(stored.toByteArray(), geometry);
        }
    }
};

VXL_TEST_MAIN(TestApplicationEntry)
#include "tst_applicationentry.moc"
