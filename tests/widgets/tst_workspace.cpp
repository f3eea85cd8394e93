#include "services/appsettings.h"
#include "save/foldercopy.h"
#include "save/replacefolder.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "services/ziputils.h"
#include "modalanswer.h"
#include "savesteps.h"
#include "testsupport.h"
#include "widgets/dpilabel.h"
#include "widgets/smalldialog.h"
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
        else if (info.isFile())
            out << name + "=" + QString::fromLatin1(readWholeFile(path).toBase64());
        else
            out << name + " (special)"; // never opened: a fifo would block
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

// What one run of a worker emitted, in order.
struct WorkerRun
{
    QStringList signalOrder; // "failed" and "finished"
    QString reason;
    bool finishedOnceAfterAnyFailure() const
    {
        return signalOrder == QStringList{"finished"} || signalOrder == QStringList({"failed", "finished"});
    }
    bool failed() const { return signalOrder.contains("failed"); }
};

// Runs a worker to its end on this thread.
WorkerRun runWorker(const QString& source, const QString& destination, bool archive, bool save)
{
    WorkerRun run;
    WorldCopyWorker worker(source, destination, archive, save);
    QObject::connect(&worker, &WorldCopyWorker::failed, [&run](const QString& reason) {
        run.signalOrder << "failed";
        run.reason = reason;
    });
    QObject::connect(&worker, &WorldCopyWorker::finished, [&run] { run.signalOrder << "finished"; });
    worker.process();
    return run;
}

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
        setKillPointHookForTesting({});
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

    // Opening a world beside which a save left its complete new copy
    // offers that copy as the save that did not finish; taking it puts it
    // under the world's name and keeps the world as it stood beside it.
    void unfinishedSaveIsOfferedAtOpen_data()
    {
        QTest::addColumn<int>("answer");     // 0: take it, 1: keep the world
        QTest::addColumn<bool>("worldAside"); // a save through two renames was cut between them
        QTest::newRow("taken") << 0 << false;
        QTest::newRow("declined") << 1 << false;
        QTest::newRow("no world under its name, taken") << 0 << true;
    }

    void unfinishedSaveIsOfferedAtOpen()
    {
        QFETCH(int, answer);
        QFETCH(bool, worldAside);
        const QString root = vxltest::makeTempDir("unfinished");
        const QString world = root + "/w";
        const QString copy = world + "_VXLbackup";
        // Cut between its two renames, a save leaves the world as it stood
        // under a hidden name and no world under its own.
        const QString stoodAt = worldAside ? root + "/.w.old-0123456789ab" : world;
        QVERIFY(vxltest::writeFile(stoodAt + "/level.dat", "as it stood"));
        QVERIFY(vxltest::writeFile(copy + "/level.dat", "the save that did not finish"));
        QVERIFY(SaveLeftovers::markComplete(copy));
        AppSettings::instance()->setValue("editor/general/copyJava", false);
        QString asked;
        QString question;
        vxltest::answerDialog<SmallDialog>(this, [&asked, &question, answer](SmallDialog* dialog) {
            asked = dialog->objectName();
            question = dialog->messageLabel->text();
            dialog->done(answer);
        });
        ErrorNotes errors;
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        TestWorkspace ws(world, Workspace::Java, Workspace::Editor);
        QVERIFY(ws.copyWorld(false));
        QCOMPARE(asked, QString("unfinishedSaveQuestion"));
        // The question says what stands under the world's name.
        QCOMPARE(question.contains("The world as it stands now is kept beside it"), !worldAside);
        QCOMPARE(question.contains("No world stands under the world's name now"), worldAside);
        const QString unfinished = "level.dat=the save that did not finish";
        const QString stood = "level.dat=as it stood";
        QCOMPARE(vxltest::pythonTree(world), QStringList {answer == 0 ? unfinished : stood});
        if (worldAside) {
            QVERIFY(!QFileInfo::exists(copy));
            QCOMPARE(vxltest::pythonTree(stoodAt), QStringList {stood});
        } else {
            // The copy kept keeps its id file; the world taken from it does not.
            QCOMPARE(vxltest::pythonTree(copy).filter(QRegularExpression("^(?!\\.VXLcopy=)")),
                     QStringList {answer == 0 ? stood : unfinished});
        }
        if (answer == 0)
            QVERIFY(!SaveLeftovers::markedCopies(world).contains(copy));
        // Every folder a banner names is there, and the world as it stood
        // is named where it is.
        bool stoodNamed = false;
        static const QRegularExpression quoted("\"([^\"]+)\"");
        for (const QList<QVariant>& note : qAsConst(notes)) {
            const QString text = note.first().toString();
            for (auto it = quoted.globalMatch(text); it.hasNext();) {
                const QString path = it.next().captured(1);
                QVERIFY2(QFileInfo::exists(path), qPrintable(text));
                stoodNamed = stoodNamed || path == stoodAt;
            }
        }
        QVERIFY(stoodNamed || !worldAside);
    }

    // What a console save cut short left beside the save file (its hidden
    // ".<name>.part-" file) goes when the save is opened again, and is said.
    void consoleSaveLeftoverGoesAtOpen()
    {
        const QString root = vxltest::makeTempDir("console");
        QVERIFY(vxltest::writeFile(root + "/SAVE.dat", "X360 SAVE"));
        QVERIFY(vxltest::writeFile(root + "/.SAVE.dat.part-Ab12Cd", "X360 SA"));
        QVERIFY(SaveJournal::addMade(root + "/SAVE.dat", root + "/.SAVE.dat.part-Ab12Cd",
                                     SaveJournal::nameIdentity()));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        TestWorkspace ws(root + "/SAVE.dat", Workspace::X360, Workspace::Editor);
        QVERIFY(ws.copyWorld(false));
        QCOMPARE(vxltest::pythonTree(root), QStringList {"SAVE.dat=X360 SAVE"});
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().first().toString().startsWith("INFO-What earlier saves of this world left unfinished"),
                 qPrintable(notes.first().first().toString()));
    }

    // Deleting the workspace takes its folder and the working copy with it.
    void deletingTheWorkspaceRemovesItsFolder()
    {
        AppSettings::instance()->setValue("pruner/general/copyJava", true);
        const QStringList chosen = treeOf(m_world);
        auto* ws = new TestWorkspace(m_world, Workspace::Java, Workspace::Pruner);
        QVERIFY(ws->copyWorld(true));
        const QString folder = ws->temporaryPath();
        QVERIFY(QFileInfo(folder + "/WORLD/level.dat").isFile());
        delete ws;
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(treeOf(m_world), chosen);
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
        setKillPointHookForTesting(vxltest::atStep("worker-start", [&release] { release.acquire(); }));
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

    void copyInAndCompress_data()
    {
        QTest::addColumn<QString>("mode"); // "copy", "extract" or "compress"
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination"); // below a fresh folder
        QTest::addColumn<bool>("ok");
        QTest::newRow("copy") << "copy" << "world" << "out" << true;
        QTest::newRow("copy, missing source") << "copy" << "nothing" << "out" << false;
        QTest::newRow("copy, under a regular file") << "copy" << "world" << "file/out" << false;
        QTest::newRow("extract") << "extract" << "x.mcworld" << "out" << true;
        QTest::newRow("extract, no archive") << "extract" << "x360/SAVE.dat" << "out" << false;
        QTest::newRow("compress") << "compress" << "world" << "out.mcworld" << true;
        QTest::newRow("compress, under a regular file") << "compress" << "world" << "file/out.mcworld" << false;
        QTest::newRow("compress, over a folder") << "compress" << "world" << "folder" << false;
    }

    // Each mode ends with one finished(), after one failed() when it did not
    // work. Copies and archives hold the whole world, hidden entries
    // included; a failure writes nothing.
    void copyInAndCompress()
    {
        QFETCH(QString, mode);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(bool, ok);
        const QString root = vxltest::makeTempDir("worker");
        QVERIFY(vxltest::writeFile(root + "/file", "a regular file"));
        QVERIFY(vxltest::writeFile(root + "/folder/inside", "a folder"));
        const QStringList before = treeOf(root);
        const QString target = root + "/" + destination;

        const WorkerRun run = runWorker(m_fixtures + "/" + source, target, mode != "copy", mode == "compress");
        QVERIFY(run.finishedOnceAfterAnyFailure());
        QCOMPARE(run.failed(), !ok);
        if (!ok) {
            QVERIFY(!run.reason.isEmpty());
            QCOMPARE(treeOf(root), before);
            return;
        }
        if (mode == "compress") {
            QFile archive(target);
            const ZipUtils::Result listed = ZipUtils::listEntries(&archive);
            QVERIFY(listed.ok);
            QStringList expected;
            for (const QString& line : treeOf(m_world))
                expected << line.section('=', 0, 0);
            QStringList entries = listed.entries;
            entries.sort();
            QCOMPARE(entries, expected);
            QVERIFY(ZipUtils::extractFile(target, root + "/back").ok);
            QCOMPARE(treeOf(root + "/back"), treeOf(m_world));
        } else {
            QCOMPARE(treeOf(target), treeOf(m_world));
        }
    }

    void safeReplace_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("ok");
        QTest::newRow("replace") << "replace" << true;
        QTest::newRow("destination with a trailing slash") << "slash" << true;
        QTest::newRow("world missing") << "missing" << true;
        QTest::newRow("leftover beside the world") << "leftover" << true;
        QTest::newRow("world missing, leftover present") << "missing+leftover" << false;
        QTest::newRow("world is a file") << "file" << false;
        QTest::newRow("working copy missing") << "no copy" << false;
        QTest::newRow("special file in the working copy") << "fifo" << false;
    }

    // The save-back: the world folder ends as the verified new tree, or
    // stays exactly as it was; no copy of ours remains beside it, and a
    // leftover of an earlier save is never touched.
    void safeReplace()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, ok);
        const QString root = vxltest::makeTempDir("save");
        const QString world = root + "/My World";
        const QString working = root + "/ws/WORLD";
        makeWorld(working);
        QVERIFY(vxltest::writeFile(working + "/level.dat", "NEW LEVEL"));
        if (scenario != "missing" && scenario != "missing+leftover" && scenario != "file") {
            QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD LEVEL"));
            QVERIFY(vxltest::writeFile(world + "/old-only.txt", "gone after a save"));
        }
        if (scenario == "file")
            QVERIFY(vxltest::writeFile(world, "a file, not a world"));
        if (scenario.contains("leftover"))
            QVERIFY(vxltest::writeFile(world + "_VXLbackup/level.dat", "LEFT BEHIND"));
        if (scenario == "no copy")
            QVERIFY(QDir(working).removeRecursively());
        if (scenario == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(working + "/pipe").constData(), 0644), 0);
        const QStringList newTree = treeOf(working);
        const QStringList before = treeOf(root);
        QStringList expected = before;
        if (ok) {
            // The world becomes the working copy's tree, all else stays.
            expected.clear();
            for (const QString& line : before) {
                if (!line.startsWith("My World/") || line.startsWith("My World_"))
                    expected << line;
            }
            for (const QString& line : newTree)
                expected << "My World/" + line;
            expected << "My World/";
            expected.sort();
        }

        vxltest::LogCapture log;
        const WorkerRun run = runWorker(working, scenario == "slash" ? world + "/" : world, false, true);
        QVERIFY(run.finishedOnceAfterAnyFailure());
        QCOMPARE(run.failed(), !ok);
        QCOMPARE(treeOf(root), expected);
        if (ok)
            QCOMPARE(treeOf(world), newTree);
        if (scenario.contains("leftover"))
            QCOMPARE(log.count("WARNING-A folder left by an earlier save stays untouched: " + world + "_VXLbackup"), 1);
        if (scenario == "fifo")
            QCOMPARE(log.count("Save operation could not be confirmed to have worked. Cancelling. (validateCopy)"), 1);
    }

    void safeReplaceStepFailures_data()
    {
        QTest::addColumn<QString>("failing"); // the step that fails, once the swap in one step did
        QTest::addColumn<bool>("ok");
        QTest::newRow("moving the world aside") << "replace-aside" << false;
        QTest::newRow("renaming the copy in") << "replace-rename-in" << false;
        QTest::newRow("removing the old world") << "replace-remove" << true;
    }

    // Whichever step of the swap fails, the world folder holds the old world
    // or the verified new tree, never less; a failed removal of the old
    // world afterwards is only a warning.
    void safeReplaceStepFailures()
    {
        QFETCH(QString, failing);
        QFETCH(bool, ok);
        const QString root = vxltest::makeTempDir("steps");
        const QString world = root + "/world";
        const QString working = root + "/ws/WORLD";
        makeWorld(working);
        QVERIFY(vxltest::writeFile(working + "/level.dat", "NEW LEVEL"));
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD LEVEL"));
        const QStringList oldTree = treeOf(world);
        const QStringList newTree = treeOf(working);

        setKillPointHookForTesting(vxltest::failAt({"folder-exchange", failing}));
        vxltest::LogCapture log;
        const WorkerRun run = runWorker(working, world, false, true);
        setKillPointHookForTesting({});

        QVERIFY(run.finishedOnceAfterAnyFailure());
        QCOMPARE(run.failed(), !ok);
        QCOMPARE(treeOf(world), ok ? newTree : oldTree);
        if (!ok) {
            QCOMPARE(log.count("Save operation could not be confirmed to have worked. (rename)"), 1);
            // Our copy is gone again; only the world and the workspace stay.
            QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList({"world", "ws"}));
        } else {
            QCOMPARE(log.count("WARNING-The replaced folder could not be removed"), 1);
        }
    }

    // A replaced world keeps the modes its folders and files had (python's
    // os.stat reads them); what only the new copy holds keeps its own.
    void safeReplaceKeepsModes()
    {
        const QString root = vxltest::makeTempDir("modes");
        const QString world = root + "/world";
        const QString working = root + "/ws/WORLD";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD LEVEL"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "OLD REGION"));
        QVERIFY(vxltest::writeFile(working + "/level.dat", "NEW LEVEL"));
        QVERIFY(vxltest::writeFile(working + "/region/r.0.0.mca", "NEW REGION"));
        QVERIFY(vxltest::writeFile(working + "/new.txt", "only in the new world"));
        for (const auto& [path, mode] : {std::pair<QString, int>(world, 0750), {world + "/region", 0710},
                                         {world + "/level.dat", 0640}, {world + "/region/r.0.0.mca", 0600}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(working + "/new.txt").constData(), 0604), 0);

        const WorkerRun run = runWorker(working, world, false, true);
        QVERIFY(!run.failed());
        QCOMPARE(readWholeFile(world + "/level.dat"), QByteArray("NEW LEVEL"));
        const QByteArray modes = vxltest::runPython(
            "import os,sys\n"
            "for p in sys.argv[1:]: print(oct(os.stat(p).st_mode & 0o7777))",
            {world, world + "/region", world + "/level.dat", world + "/region/r.0.0.mca", world + "/new.txt"});
        QCOMPARE(QString::fromUtf8(modes).split('\n', Qt::SkipEmptyParts),
                 QStringList({"0o750", "0o710", "0o640", "0o600", "0o604"}));
    }

    // A copy that fails part way (a full disk) leaves the world byte for
    // byte as it was, removes the incomplete copy and says why in the log.
    void failedCopyLeavesTheWorld()
    {
        const QString root = vxltest::makeTempDir("full");
        const QString world = root + "/world";
        const QString working = root + "/ws/WORLD";
        makeWorld(working);
        makeWorld(world);
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD LEVEL"));
        const QStringList before = treeOf(root);

        QScopedPointer<QProcess> child(vxltest::startChild("saveWithSmallFileLimit", {working, world}));
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 1); // one failed(), one finished()
        QCOMPARE(treeOf(root), before);
        QVERIFY(child->readAllStandardError().contains(
            "Save operation could not be confirmed to have worked. Cancelling. (validateCopy)"));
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
