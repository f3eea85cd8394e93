#include "services/appsettings.h"
#include "services/fileutils.h"
#include "services/notifs.h"
#include "services/ziputils.h"
#include "testsupport.h"
#include "widgets/waitdialog.h"
#include "widgets/workspace.h"
#include "widgets/worldcopyworker.h"

#include <QApplication>
#include <QDirIterator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A workspace as the tools build theirs: the chosen path, platform and kind,
// then a temporary folder (from the tool's template unless given).
class TestWorkspace : public Workspace
{
public:
    TestWorkspace(const QString& path, int platformValue, int kindValue, QTemporaryDir* dir = nullptr)
        : Workspace(path)
    {
        setWorldPath(path);
        platform = platformValue;
        kind = kindValue;
        temporaryDir = dir ? dir : new QTemporaryDir(temporaryTemplate(kindValue));
        temporaryDir->setAutoRemove(true);
    }
};

// Every entry below a folder, sorted: "dir/", "file=<bytes>", "link->target".
QStringList treeOf(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            out << name + "->" + info.symLinkTarget();
        else if (info.isDir())
            out << name + "/";
        else
            out << name + "=" + QString::fromLatin1(readWholeFile(path).toBase64());
    }
    out.sort();
    return out;
}

QStringList fileLines(const QMap<QString, QByteArray>& files)
{
    QStringList out;
    for (auto it = files.begin(); it != files.end(); ++it)
        out << it.key() + "=" + QString::fromLatin1(it.value().toBase64());
    return out;
}

// Zips the world fixture under three names and writes a hostile archive
// (a link, "../x", then "level.dat"), all with python3's zipfile.
const char* kArchives = R"PY(
import os, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
for name in ("x.mcworld", "x.mctemplate", "x.MCWORLD"):
    with zipfile.ZipFile(os.path.join(dst, name), "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk(src):
            for d in sorted(dirs):
                z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), src) + "/")
            for f in sorted(files):
                p = os.path.join(root, f)
                z.write(p, os.path.relpath(p, src))
with zipfile.ZipFile(os.path.join(dst, "hostile.mcworld"), "w") as z:
    link = zipfile.ZipInfo("link")
    link.create_system = 3
    link.external_attr = 0o120777 << 16
    z.writestr(link, "/etc")
    z.writestr("../x", "outside")
    z.writestr("level.dat", "L")
)PY";

// Names of the "ERROR-" notifications posted while it lives.
class ErrorNotes : public QObject
{
public:
    ErrorNotes()
    {
        connect(Notifs::instance(), &Notifs::msgReceived, this, [this](const QString& m) {
            if (m.startsWith("ERROR-"))
                lines << m;
        });
    }
    QStringList lines;
};

WaitDialog* runningWaitDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<WaitDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Fails the run (rather than hanging it) if a copy never returns.
struct Watchdog
{
    QTimer timer;
    Watchdog()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { qFatal("copyWorld did not return within 5 s"); });
        timer.start(5000);
    }
};

} // namespace

// Child: a safe replacement under a tiny file-size limit, so the copy fails
// part way as on a full disk. Arguments: working copy, world folder.
VXL_TEST_CHILD(saveWithSmallFileLimit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    WorldCopyWorker worker(args.at(0), args.at(1), false, true);
    int failed = 0;
    int finished = 0;
    QObject::connect(&worker, &WorldCopyWorker::failed, [&failed] { ++failed; });
    QObject::connect(&worker, &WorldCopyWorker::finished, [&finished] { ++finished; });
    worker.process();
    return (failed == 1 && finished == 1) ? 1 : 0;
}

class TestWorkspace_ : public QObject
{
    Q_OBJECT
private:
    QString m_fixtures;
    QString m_world; // a world with hidden entries and an empty folder

    // A fresh copy of the world fixture at `path`.
    void makeWorld(const QString& path)
    {
        QVERIFY(copyDirectory(m_world, path));
    }

private slots:
    void initTestCase()
    {
        setupWorkingDirectory();
        m_fixtures = vxltest::makeTempDir("fixtures");
        m_world = m_fixtures + "/world";
        QByteArray region(70000, Qt::Uninitialized);
        for (int i = 0; i < region.size(); ++i)
            region[i] = char((i * 7919) >> 3);
        QVERIFY(vxltest::writeFile(m_world + "/level.dat", "LEVEL"));
        QVERIFY(vxltest::writeFile(m_world + "/region/r.0.0.mca", region));
        QVERIFY(vxltest::writeFile(m_world + "/.hidden", "hidden file"));
        QVERIFY(vxltest::writeFile(m_world + "/.hdir/a", "in a hidden folder"));
        QVERIFY(QDir().mkpath(m_world + "/empty"));
        vxltest::runPython(kArchives, {m_world, m_fixtures});
        for (const char* name : {"x.mcworld", "x.mctemplate", "x.MCWORLD", "hostile.mcworld"})
            QVERIFY2(QFileInfo::exists(m_fixtures + "/" + name), name);
        // Console saves.
        QVERIFY(vxltest::writeFile(m_fixtures + "/x360/SAVE.dat", "X360 SAVE"));
        QVERIFY(vxltest::writeFile(m_fixtures + "/ps3file/SAVEDATA", "PS3 DATA"));
        QVERIFY(vxltest::writeFile(m_fixtures + "/wiiu/SAVE1", "WII U"));
        QVERIFY(vxltest::writeFile(m_fixtures + "/wiiu/SAVE1.ext", "WII U EXT"));
        QVERIFY(vxltest::writeFile(m_fixtures + "/wiiu/SAVE1.bin", "WII U BIN"));
        QVERIFY(vxltest::writeFile(m_fixtures + "/wiiu/SAVE1.bin.ext", "WII U BIN EXT"));
    }

    void cleanup()
    {
        WorldCopyWorker::setProcessHookForTesting({});
        ZipUtils::setFolderOpsForTesting({});
    }

    void copyPaths_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("outcome"); // "in place", "copied" or "failed"
        QTest::addColumn<QStringList>("tree"); // of WORLD when copied

        const QStringList world = treeOf(m_world);
        const QString java = "editor/general/copyJava";
        const QString bedrock = "converter/general/copyBedrock";
        QTest::newRow("java, copy off") << 0 << java << false << "world" << "in place" << QStringList();
        QTest::newRow("java, copy on") << 0 << java << true << "world" << "copied" << world;
        QTest::newRow("java, missing source") << 0 << java << true << "nothing" << "failed" << QStringList();
        QTest::newRow("bedrock folder, copy off") << 1 << bedrock << false << "world" << "in place" << QStringList();
        QTest::newRow("bedrock folder, copy on") << 1 << bedrock << true << "world" << "copied" << world;
        QTest::newRow("mcworld, copy off") << 1 << bedrock << false << "x.mcworld" << "copied" << world;
        QTest::newRow("mctemplate, copy off") << 1 << bedrock << false << "x.mctemplate" << "copied" << world;
        QTest::newRow("MCWORLD, copy off") << 1 << bedrock << false << "x.MCWORLD" << "in place" << QStringList();
        QTest::newRow("MCWORLD, copy on") << 1 << bedrock << true << "x.MCWORLD" << "failed" << QStringList();
        QTest::newRow("xbox 360") << 2 << QString() << true << "x360/SAVE.dat" << "copied"
                                  << fileLines({{"SAVE.dat", "X360 SAVE"}});
        QTest::newRow("ps3 file") << 3 << QString() << true << "ps3file/SAVEDATA" << "copied"
                                  << fileLines({{"GAMEDATA", "PS3 DATA"}});
        QTest::newRow("ps3 folder") << 3 << QString() << true << "world" << "copied" << world;
        QTest::newRow("ps3 missing") << 3 << QString() << true << "nothing" << "failed" << QStringList();
        QTest::newRow("wii u with .ext") << 4 << QString() << true << "wiiu/SAVE1" << "copied"
                                         << fileLines({{"savegame.wii", "WII U"}, {"savegame.ext", "WII U EXT"}});
        QTest::newRow("wii u with suffix") << 4 << QString() << true << "wiiu/SAVE1.bin" << "copied"
                                           << fileLines({{"savegame.wii", "WII U BIN"}});
        QTest::newRow("single file") << -1 << QString() << true << "x360/SAVE.dat" << "in place" << QStringList();
    }

    // Which platforms and settings copy the world, and what the working
    // copy holds; a failed copy says so once and leaves no world to open.
    void copyPaths()
    {
        QFETCH(int, platform);
        QFETCH(QString, setting);
        QFETCH(bool, copy);
        QFETCH(QString, source);
        QFETCH(QString, outcome);
        QFETCH(QStringList, tree);
        if (!setting.isEmpty())
            AppSettings::instance()->setValue(setting, copy);
        const int kind = setting.startsWith("converter") ? Workspace::Converter : Workspace::Editor;
        const QString chosen = m_fixtures + "/" + source;
        const QStringList fixturesBefore = treeOf(m_fixtures);

        ErrorNotes errors;
        TestWorkspace ws(chosen, platform, kind);
        QVERIFY(ws.temporaryPath().startsWith(Workspace::temporaryTemplate(kind)));
        const bool ok = ws.copyWorld(false);
        const QString world = ws.temporaryPath() + "/WORLD";

        if (outcome == "in place") {
            QVERIFY(ok);
            QCOMPARE(ws.worldPath(), chosen);
            QVERIFY(!QFileInfo::exists(world));
            QVERIFY(errors.lines.isEmpty());
        } else if (outcome == "copied") {
            QVERIFY2(ok, qPrintable(ws.lastCopyError()));
            QCOMPARE(ws.worldPath(), QFileInfo(world).absoluteFilePath());
            QCOMPARE(treeOf(world), tree);
            QVERIFY(errors.lines.isEmpty());
            QVERIFY(ws.lastCopyError().isEmpty());
        } else {
            QVERIFY(!ok);
            QCOMPARE(errors.lines.size(), 1);
            QVERIFY(!ws.lastCopyError().isEmpty());
            QVERIFY(errors.lines.first().contains(ws.lastCopyError()));
            QVERIFY(ws.worldPath().isEmpty());
            QVERIFY(treeOf(ws.temporaryPath()).isEmpty());
        }
        QCOMPARE(treeOf(m_fixtures), fixturesBefore);
    }

    // Deleting the workspace takes its folder and the working copy with it.
    void deletingTheWorkspaceRemovesItsFolder()
    {
        AppSettings::instance()->setValue("pruner/general/copyJava", true);
        auto* ws = new TestWorkspace(m_world, Workspace::Java, Workspace::Pruner);
        QVERIFY(ws->copyWorld(true));
        const QString folder = ws->temporaryPath();
        QVERIFY(QFileInfo(folder + "/WORLD/level.dat").isFile());
        delete ws;
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(treeOf(m_world).size(), 7);
    }

    // A hostile archive is refused whole: the extractor's reason reaches the
    // user once, and nothing is written, inside the workspace or out of it.
    void hostileArchiveIsRefused()
    {
        ErrorNotes errors;
        TestWorkspace ws(m_fixtures + "/hostile.mcworld", Workspace::Bedrock, Workspace::Editor);
        const QString parent = QFileInfo(ws.temporaryPath()).absolutePath();
        const QStringList around = treeOf(parent);
        QVERIFY(!ws.copyWorld(true));
        QCOMPARE(errors.lines.size(), 1);
        QVERIFY2(errors.lines.first().contains("the entry \"link\" is a link"), qPrintable(errors.lines.first()));
        QVERIFY(errors.lines.first().contains(ws.lastCopyError()));
        QCOMPARE(treeOf(parent), around);
        QVERIFY(!QFileInfo::exists(ws.temporaryPath() + "/x"));
    }

    // A temporary folder that could not be made fails the copy; nothing is
    // made relative to the current folder instead.
    void invalidTemporaryFolderFailsTheCopy()
    {
        const QString cwd = vxltest::makeTempDir("cwd");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd));
        AppSettings::instance()->setValue("pruner/general/copyJava", true);
        ErrorNotes errors;
        bool javaOk = true;
        bool consoleOk = true;
        {
            TestWorkspace java(m_world, Workspace::Java, Workspace::Pruner,
                               new QTemporaryDir(m_fixtures + "/x360/SAVE.dat/wsXXXXXX"));
            QVERIFY(java.temporaryPath().isEmpty());
            javaOk = java.copyWorld(false);
            TestWorkspace console(m_fixtures + "/x360/SAVE.dat", Workspace::X360, Workspace::Pruner,
                                  new QTemporaryDir(m_fixtures + "/x360/SAVE.dat/wsXXXXXX"));
            consoleOk = console.copyWorld(false);
        }
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(!javaOk);
        QVERIFY(!consoleOk);
        QCOMPARE(errors.lines.size(), 2);
        QVERIFY(treeOf(cwd).isEmpty());
    }

    void waitDialogVisibility_data()
    {
        QTest::addColumn<bool>("show");
        QTest::addColumn<double>("opacity");
        QTest::newRow("hidden") << false << 0.0;
        QTest::newRow("shown") << true << 1.0;
    }

    // With the worker held past the 500 ms reveal, only a shown dialog
    // becomes visible. Closing the dialog early (Escape) does not end the
    // wait: copyWorld returns after the worker finished, with the whole copy.
    void waitDialogVisibility()
    {
        QFETCH(bool, show);
        QFETCH(double, opacity);
        QSemaphore release;
        WorldCopyWorker::setProcessHookForTesting([&release] { release.acquire(); });
        double seen = -1;
        bool escaped = false;
        QTimer::singleShot(800, [&] {
            if (WaitDialog* dialog = runningWaitDialog()) {
                seen = dialog->property("windowOpacity").toDouble();
                QTest::keyClick(dialog, Qt::Key_Escape);
                escaped = !dialog->isVisible();
            }
            QTimer::singleShot(300, [&release] { release.release(); });
        });
        Watchdog watchdog;
        AppSettings::instance()->setValue("editor/general/copyJava", true);
        TestWorkspace ws(m_world, Workspace::Java, Workspace::Editor);
        QVERIFY(ws.copyWorld(show));
        QCOMPARE(seen, opacity);
        QVERIFY(escaped);
        QCOMPARE(treeOf(ws.worldPath()), treeOf(m_world));
        QVERIFY(!runningWaitDialog());
    }

    // A copy that ends at once (an empty folder) still ends the wait.
    void emptyWorldDoesNotHang()
    {
        const QString empty = vxltest::makeTempDir("empty");
        AppSettings::instance()->setValue("editor/general/copyBedrock", true);
        Watchdog watchdog;
        for (bool show : {false, true}) {
            TestWorkspace ws(empty, Workspace::Bedrock, Workspace::Editor);
            QVERIFY(ws.copyWorld(show));
            QVERIFY(treeOf(ws.worldPath()).isEmpty());
            QVERIFY(QFileInfo(ws.worldPath()).isDir());
        }
    }
};

VXL_TEST_MAIN(TestWorkspace_)
#include "tst_workspace.moc"
