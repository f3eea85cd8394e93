// The world copy and the tidy-up run off the GUI thread behind the wait
// dialog; when the system gives no thread they run on the calling thread
// and still end, with the same result on the disk.

#include "save/savejournal.h"
#include "platform/workerthreads.h"
#include "savesteps.h"
#include "testsupport.h"
#include "widgets/worldcopyworker.h"
#include "save/foldercopy.h"
#include "save/wholefile.h"

#include <QDir>
#include <QScopedPointer>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Arguments: source, destination, "archive" or "folder". Saves the source
// to the destination and prints the failure, or "ok".
VXL_TEST_CHILD(saveWorld)
{
    WorldCopyWorker worker(args.at(0), args.at(1), args.at(2) == "archive", true);
    QString failure;
    QObject::connect(&worker, &WorldCopyWorker::failed, [&failure](const QString& reason) { failure = reason; });
    worker.process();
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(failure.isEmpty() ? "ok\n" : failure.toUtf8() + "\n");
    return failure.isEmpty() ? 0 : 1;
}

namespace {

// A world whose level.dat and region folder are links to files outside it,
// and the working copy a page saves over it.
struct LinkedWorld
{
    QString root;    // holds the world and the working copy
    QString outside; // where the links lead
    QString world;
    QString working;

    LinkedWorld()
        : root(vxltest::makeTempDir("linked")), outside(vxltest::makeTempDir("outside")), world(root + "/w"),
          working(root + "/work/WORLD")
    {
        vxltest::writeFile(outside + "/elsewhere/r.0.0.mca", "OLD region");
        vxltest::writeFile(outside + "/level.dat", "OLD level");
        vxltest::writeFile(world + "/data/map_0.dat", "OLD map");
        QFile::link(outside + "/elsewhere", world + "/region");
        QFile::link(outside + "/level.dat", world + "/level.dat");
        vxltest::writeFile(working + "/level.dat", "NEW level");
        vxltest::writeFile(working + "/region/r.0.0.mca", "NEW region");
        vxltest::writeFile(working + "/data/map_0.dat", "NEW map");
    }

    QStringList throughLinks() const { return vxltest::pythonTreeThroughLinks(world); }

    QStringList tree(const char* tag) const
    {
        return QStringList {"data/", QString("data/map_0.dat=%1 map").arg(tag), "level.dat -> " + outside + "/level.dat",
                            QString("level.dat=%1 level").arg(tag), "region -> " + outside + "/elsewhere", "region/",
                            QString("region/r.0.0.mca=%1 region").arg(tag)};
    }

    QStringList outsideNames() const
    {
        return QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A save through the copy checked against `state`: its failure, or empty.
    QString save(QStringList* state) const
    {
        WorldCopyWorker worker(working, world, false, true);
        worker.setWorldAtOpen(*state);
        QString failure;
        QObject::connect(&worker, &WorldCopyWorker::failed, [&failure](const QString& reason) { failure = reason; });
        worker.process();
        *state = worker.worldState();
        return failure;
    }
};

// A working copy `source` whose level.dat is "NEW" and a Java world `world`
// whose level.dat is "OLD", with the game's session.lock.
void makeGameWorld(const QString& source, const QString& world)
{
    QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW"));
    QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD"));
    QVERIFY(vxltest::writeFile(world + "/session.lock", ""));
}

// Saves `source` over `world` through a copy in this process: the failure,
// or an empty string.
QString saveOver(const QString& source, const QString& world)
{
    WorldCopyWorker worker(source, world, false, true);
    QString failure;
    QObject::connect(&worker, &WorldCopyWorker::failed, [&failure](const QString& reason) { failure = reason; });
    worker.process();
    return failure;
}

} // namespace

class TestWorldCopyWorker : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        setThreadStartFailsForTesting(false);
        setKillPointHookForTesting({});
    }

    void linkedPartsWaitForTheLastCheck_data()
    {
        QTest::addColumn<QString>("written"); // what the game writes between the checks, below the world
        QTest::newRow("the linked region folder") << "region/r.0.0.mca";
        QTest::newRow("the linked level.dat") << "level.dat";
        QTest::newRow("a file of the world's own") << "data/map_0.dat";
    }

    // The game writes the world after the save's first check and before its
    // last: the world, its linked parts too, is as the game left it, and the
    // saved world is kept whole (what the links led to as well) in the one
    // folder the message names. The page's state stays as at the open, so
    // that a second save meets the same change and is kept beside it too.
    void linkedPartsWaitForTheLastCheck()
    {
        QFETCH(QString, written);
        const LinkedWorld w;
        QCOMPARE(w.throughLinks(), w.tree("OLD"));
        setKillPointHookForTesting(vxltest::atStep(
            "save-check", [&] { QVERIFY(vxltest::writeFile(w.world + "/" + written, "GAME wrote this")); }));
        QStringList state = folderState(w.world);
        const QString failure = w.save(&state);
        setKillPointHookForTesting({});

        const QString kept = w.world + "_VXLunsaved";
        QVERIFY2(failure.contains("stays as it is") && failure.contains(kept), qPrintable(failure));
        QStringList expected = w.tree("OLD");
        for (QString& line : expected) {
            if (line.startsWith(written + "="))
                line = written + "=GAME wrote this";
        }
        QCOMPARE(w.throughLinks(), expected);
        QStringList keptTree = vxltest::pythonTree(kept);
        keptTree.erase(std::remove_if(keptTree.begin(), keptTree.end(),
                                      [](const QString& line) { return line.startsWith(".VXLcopy="); }),
                       keptTree.end());
        QCOMPARE(keptTree, vxltest::pythonTree(w.working));
        QCOMPARE(w.outsideNames(), QStringList({"elsewhere", "level.dat"}));
        QCOMPARE(QDir(w.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"w", "w_VXLunsaved", "work"}));

        const QString again = w.save(&state);
        QVERIFY2(again.contains("stays as it is") && again.contains(kept + "1"), qPrintable(again));
        QCOMPARE(w.throughLinks(), expected);
        QCOMPARE(vxltest::pythonTree(kept + "1"), vxltest::pythonTree(w.working));
        QCOMPARE(w.outsideNames(), QStringList({"elsewhere", "level.dat"}));
    }

    void linkedPartRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("said");
        QTest::newRow("the second part cannot take its place") << "gone" << "could not take its place";
        QTest::newRow("another window holds the linked file") << "lock" << "Another window";
    }

    // A linked part that cannot be written, after another part took its
    // place or before any did, leaves every part and the world as they
    // were, with nothing beside them; the next save goes through.
    void linkedPartRefusedWritesNothing()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, said);
        const LinkedWorld w;
        QScopedPointer<QProcess> holder;
        if (refusal == "lock") {
            holder.reset(vxltest::holdLock(w.outside + "/level.dat", false));
            QVERIFY(holder);
        } else {
            // The region's new part goes right before the swap, which takes
            // level.dat's first: its own rename fails then.
            setKillPointHookForTesting(vxltest::atStep("save-check", [&w] {
                const QStringList staged = QDir(w.outside).entryList({".elsewhere.part-*"}, QDir::Dirs | QDir::Hidden);
                QCOMPARE(staged.size(), 1);
                QVERIFY(QDir(w.outside + "/" + staged.first()).removeRecursively());
            }));
        }
        QStringList state = folderState(w.world);
        const QString failure = w.save(&state);
        setKillPointHookForTesting({});
        QVERIFY2(failure.contains(said) && failure.contains("Nothing was"), qPrintable(failure));
        QCOMPARE(w.throughLinks(), w.tree("OLD"));
        QCOMPARE(w.outsideNames(), QStringList({"elsewhere", "level.dat"}));
        QCOMPARE(QDir(w.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"w", "work"}));
        if (holder) {
            holder->closeWriteChannel();
            QVERIFY(holder->waitForFinished(30000));
        }
        QCOMPARE(w.save(&state), QString());
        QCOMPARE(w.throughLinks(), w.tree("NEW"));
    }

    void runsWithOrWithoutAThread_data()
    {
        QTest::addColumn<bool>("noThread");
        QTest::newRow("a thread of its own") << false;
        QTest::newRow("the system gives no thread") << true;
    }

    void runsWithOrWithoutAThread()
    {
        QFETCH(bool, noThread);
        setThreadStartFailsForTesting(noThread);
        const QString root = vxltest::makeTempDir("nothread");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "LEVEL"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", QByteArray(5000, 'r')));
        const QString leftover = root + "/.w.part-abc123";
        QVERIFY(vxltest::writeFile(leftover + "/region/r.0.0.mca", "HALF"));
        QVERIFY(SaveJournal::addMade(world, leftover, SaveJournal::nameIdentity()));

        const SaveLeftovers::Found found = runTidy(world, false);
        QCOMPARE(found.removed, QStringList {leftover});
        QVERIFY(!QFileInfo::exists(leftover));

        QThread* ranOn = nullptr;
        setKillPointHookForTesting(vxltest::atStep("worker-start", [&ranOn] { ranOn = QThread::currentThread(); }));
        QCOMPARE(runWorldCopy(world, root + "/copy", false, false, "Copying world files", false), QString());
        QCOMPARE(ranOn == QThread::currentThread(), noThread);
        QCOMPARE(vxltest::pythonTree(root + "/copy"), vxltest::pythonTree(world));

        // A failure reaches the caller either way.
        const QString failure = runWorldCopy(root + "/none", root + "/copy2", false, false, "Copying", false);
        QVERIFY2(failure.contains("does not exist"), qPrintable(failure));
        QVERIFY(!QFileInfo::exists(root + "/copy2"));
    }

    void readOnlyWorldIsRefused_data()
    {
        QTest::addColumn<QString>("locked"); // the read-only folder, relative to the world
        QTest::newRow("its region folder") << "region";
        QTest::newRow("the whole world") << "";
    }

    // A world whose old copy could not be removed once the saved one took
    // its place (a read-only folder in it) is refused before anything is
    // written: saved three times, it stays as it was, and nothing is left
    // beside it.
    void readOnlyWorldIsRefused()
    {
        QFETCH(QString, locked);
        const QString root = vxltest::makeTempDir("readonly");
        const QString world = root + "/w";
        const QString source = root + "/work/WORLD";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD level"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "OLD region"));
        QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW level"));
        QVERIFY(vxltest::writeFile(source + "/region/r.0.0.mca", "NEW region"));
        const vxltest::ReadOnlyFolder readOnly(locked.isEmpty() ? world : world + "/" + locked);
        if (!readOnly.reason().isEmpty())
            QSKIP(qPrintable("The world cannot be made read-only: " + readOnly.reason()));
        const QStringList before = vxltest::pythonTree(world);
        for (int save = 1; save <= 3; ++save) {
            const QString failure = saveOver(source, world);
            QVERIFY2(failure.contains("is read-only") && failure.endsWith("Nothing was written."), qPrintable(failure));
            QCOMPARE(vxltest::pythonTree(world), before);
            QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList({"w", "work"}));
        }
    }

    // A drive that fills up while the saved world is copied beside the
    // world is named by the world (the user's drive), not by the working
    // copy's file; nothing is left beside the world.
    void fullDriveIsTheWorlds()
    {
        vxltest::SmallDisk disk(256 * 1024);
        if (!disk.valid())
            QSKIP("No small file system could be mounted here (mounting needs root).");
        const QString world = disk.path() + "/w";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD level"));
        const QString source = vxltest::makeTempDir("fullsource") + "/WORLD";
        QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW level"));
        QVERIFY(vxltest::writeFile(source + "/region/r.0.0.mca", QByteArray(512 * 1024, 'r')));
        const QString failure = saveOver(source, world);
        QVERIFY2(failure.contains("\"" + world + "\" is full") && !failure.contains(source), qPrintable(failure));
        QCOMPARE(vxltest::pythonTree(world), QStringList {"level.dat=OLD level"});
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {"w"});
    }

    void packWithoutAJournalMakesNothing_data()
    {
        QTest::addColumn<bool>("readOnly"); // else full
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only drive") << true << QString::fromLocal8Bit(strerror(EROFS));
        QTest::newRow("full drive") << false << QString::fromLocal8Bit(strerror(ENOSPC));
    }
    // A pack over an archive whose journal cannot be written beside it says
    // so, with the system's reason, and makes nothing: the archive being
    // packed would be a file nothing records.
    void packWithoutAJournalMakesNothing()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        vxltest::SmallDisk disk(256 * 1024);
        if (!disk.valid())
            QSKIP("No small file system could be mounted here (mounting needs root).");
        const QString archive = disk.path() + "/w.mcworld";
        QVERIFY(vxltest::writeFile(archive, "OLD ARCHIVE"));
        const QString source = vxltest::makeTempDir("packsource") + "/w";
        QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW level"));
        QStringList names {"w.mcworld"};
        if (readOnly) {
            QVERIFY(disk.setReadOnly(true));
        } else {
            const qint64 free = QStorageInfo(disk.path()).bytesAvailable();
            QVERIFY(vxltest::writeFile(disk.path() + "/filler", QByteArray(int(free), 'f')));
            names.prepend("filler");
        }
        WorldCopyWorker worker(source, archive, true, true);
        QString failure;
        QObject::connect(&worker, &WorldCopyWorker::failed, [&failure](const QString& why) { failure = why; });
        worker.process();
        QVERIFY2(failure.contains("\"" + SaveJournal::path(archive) + "\"") && failure.contains(reason)
                     && failure.contains("Nothing was changed."),
                 qPrintable(failure));
        QCOMPARE(readWholeFile(archive), QByteArray("OLD ARCHIVE"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        if (readOnly)
            QVERIFY(disk.setReadOnly(false));
    }

    // A file that changes while the world is copied at the open gives the
    // reason, naming the file.
    void fileChangingWhileCopiedIsNamed()
    {
        const QString root = vxltest::makeTempDir("changing");
        QVERIFY(vxltest::writeFile(root + "/w/level.dat", "level"));
        QVERIFY(vxltest::writeFile(root + "/w/region/r.0.0.mca", "region"));
        QVERIFY(copyDirectory(root + "/w", root + "/copy"));
        // The game writes on after the file was copied.
        QVERIFY(vxltest::writeFile(root + "/w/region/r.0.0.mca", "region, saved again by the game"));
        QString why;
        QVERIFY(!verifyDirectoryCopy(root + "/w", root + "/copy", &why));
        QVERIFY2(why.contains("\"region/r.0.0.mca\" changed while it was being copied"), qPrintable(why));
    }

    // A save while the game has the world open (a stand-in for the game
    // holds its lock on session.lock) says so and writes nothing.
    void gameHoldingTheWorldIsSaid()
    {
        const QString root = vxltest::makeTempDir("game");
        const QString source = root + "/work/WORLD";
        const QString world = root + "/w";
        makeGameWorld(source, world);
        // A stand-in for the game, holding its lock.
        const QScopedPointer<QProcess> game(vxltest::holdLock(world + "/session.lock"));
        QVERIFY(game);

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--vxl-child", "saveWorld", source, world, "folder"});
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(said.startsWith("The world is open in the game") && said.endsWith("Nothing was changed."),
                 qPrintable(said));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"w", "work"}));
        QCOMPARE(vxltest::pythonTree(world), QStringList({"level.dat=OLD", "session.lock="}));
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
    }

    // The game opens the world after the save took its lock and made its
    // copy: it is seen right before the swap, and nothing is changed.
    void gameOpeningBeforeTheSwapIsSeen()
    {
        const QString root = vxltest::makeTempDir("gamelate");
        const QString source = root + "/work/WORLD";
        const QString world = root + "/w";
        makeGameWorld(source, world);
        QScopedPointer<QProcess> game;
        setKillPointHookForTesting(
            vxltest::atStep("save-check", [&] { game.reset(vxltest::holdLock(world + "/session.lock")); }));
        const QString failure = runWorldCopy(source, world, false, true, "Saving", false);
        setKillPointHookForTesting({});
        QVERIFY(game);
        QVERIFY2(failure.startsWith("The world is open in the game") && failure.endsWith("Nothing was changed."),
                 qPrintable(failure));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"w", "work"}));
        QCOMPARE(vxltest::pythonTree(world), QStringList({"level.dat=OLD", "session.lock="}));
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
    }

    // A save refused at its last look removes the copy it made; one that
    // cannot go (a folder in it the system will not let go) stays recorded
    // as made, by its id, and the next open removes it and says so, never
    // calling it a world.
    void unusedCopyThatCannotGoStaysRecorded()
    {
        const QString root = vxltest::makeTempDir("copystays");
        const QString source = root + "/work/WORLD";
        const QString world = root + "/w";
        const QString copy = world + "_VXLbackup";
        makeGameWorld(source, world);
        QVERIFY(vxltest::writeFile(source + "/region/r.0.0.mca", "NEW region"));
        QScopedPointer<QProcess> game;
        std::unique_ptr<vxltest::ReadOnlyFolder> stuck;
        setKillPointHookForTesting(vxltest::atStep("save-check", [&] {
            game.reset(vxltest::holdLock(world + "/session.lock"));
            stuck = std::make_unique<vxltest::ReadOnlyFolder>(copy + "/region");
        }));
        const QString failure = runWorldCopy(source, world, false, true, "Saving", false);
        setKillPointHookForTesting({});
        QVERIFY(game && stuck);
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
        if (!stuck->reason().isEmpty())
            QSKIP(qPrintable("The copy cannot be made read-only: " + stuck->reason()));
        QVERIFY2(failure.startsWith("The world is open in the game"), qPrintable(failure));
        const QByteArray listed = vxltest::runPython(
            "import sys\n"
            "lines=open(sys.argv[1]).read().split('\\n')\n"
            "assert lines[0]=='VXLjournal 1', lines\n"
            "for l in lines[1:-1]:\n"
            "  print(l.split('\\t')[:2], l.split('\\t')[-1].split(' ')[0])\n",
            {SaveJournal::path(world)});
        QCOMPARE(listed, QByteArray("['made', 'w_VXLbackup'] copy\n"));
        QCOMPARE(vxltest::pythonTree(copy), QStringList({".VXLcopy=" + QString::fromLatin1(readWholeFile(copy + "/.VXLcopy")),
                                                         "region/", "region/r.0.0.mca=NEW region"}));
        stuck.reset();

        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.removed, QStringList {copy});
        QVERIFY(found.complete.isEmpty() && found.unfinished.isEmpty() && found.unknown.isEmpty());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"w", "work"}));
        QCOMPARE(vxltest::pythonTree(world), QStringList({"level.dat=OLD", "session.lock="}));
    }
};

VXL_TEST_MAIN(TestWorldCopyWorker)
#include "tst_worldcopyworker.moc"
