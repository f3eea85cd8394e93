// The world copy and the tidy-up run off the GUI thread behind the wait
// dialog; when the system gives no thread they run on the calling thread
// and still end, with the same result on the disk.

#include "services/workerthreads.h"
#include "goneleftovers.h"
#include "testsupport.h"
#include "widgets/worldcopyworker.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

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

class TestWorldCopyWorker : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        setThreadStartFailsForTesting(false);
        WorldCopyWorker::setProcessHookForTesting({});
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
        vxltest::madeByAGoneSave({leftover}, world);

        const SaveLeftovers::Found found = runTidy(world, false);
        QCOMPARE(found.removed, QStringList {leftover});
        QVERIFY(!QFileInfo::exists(leftover));

        QThread* ranOn = nullptr;
        WorldCopyWorker::setProcessHookForTesting([&ranOn] { ranOn = QThread::currentThread(); });
        QCOMPARE(runWorldCopy(world, root + "/copy", false, false, "Copying world files", false), QString());
        QCOMPARE(ranOn == QThread::currentThread(), noThread);
        QCOMPARE(vxltest::pythonTree(root + "/copy"), vxltest::pythonTree(world));

        // A failure reaches the caller either way.
        const QString failure = runWorldCopy(root + "/none", root + "/copy2", false, false, "Copying", false);
        QVERIFY2(failure.contains("does not exist"), qPrintable(failure));
        QVERIFY(!QFileInfo::exists(root + "/copy2"));
    }

    // A save while the game has the world open (a stand-in for the game
    // holds its lock on session.lock) says so and writes nothing.
    void gameHoldingTheWorldIsSaid()
    {
        const QString root = vxltest::makeTempDir("game");
        const QString source = root + "/work/WORLD";
        QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW"));
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD"));
        QVERIFY(vxltest::writeFile(world + "/session.lock", ""));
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
};

VXL_TEST_MAIN(TestWorldCopyWorker)
#include "tst_worldcopyworker.moc"
