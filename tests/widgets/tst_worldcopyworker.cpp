// The world copy and the tidy-up run off the GUI thread behind the wait
// dialog; when the system gives no thread they run on the calling thread
// and still end, with the same result on the disk.

#include "services/workerthreads.h"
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
        QVERIFY(vxltest::writeFile(leftover + "/level.dat", "HALF"));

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

    void lockThatCannotBeMadeIsSaid_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("safe replace") << false;
        QTest::newRow("archive") << true;
    }

    // A save whose world lock cannot be made (the user's folder of locks
    // is open to other users) says so, with the reason, and writes nothing.
    void lockThatCannotBeMadeIsSaid()
    {
        QFETCH(bool, archive);
        const QString root = vxltest::makeTempDir("lockfault");
        const QString source = root + "/work/WORLD";
        QVERIFY(vxltest::writeFile(source + "/level.dat", "NEW"));
        const QString world = root + (archive ? "/w.mcworld" : "/w");
        if (archive)
            QVERIFY(vxltest::writeFile(world, "OLD ARCHIVE"));
        else
            QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD"));
        const QString locks = root + "/tmp/voxelry-locks-" + QString::number(::geteuid());
        QVERIFY(QDir().mkpath(locks));
        QCOMPARE(::chmod(QFile::encodeName(locks).constData(), 0777), 0);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", root + "/tmp");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--vxl-child", "saveWorld", source, world, archive ? "archive" : "folder"});
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        QCOMPARE(child.exitCode(), 1);
        QVERIFY2(said.startsWith("The world's lock could not be made: other users may write in the folder")
                     && said.endsWith("Nothing was changed."),
                 qPrintable(said));
        const QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(names, QStringList({"tmp", archive ? "w.mcworld" : "w", "work"}));
        if (archive)
            QCOMPARE(vxltest::pythonTree(root).filter("w.mcworld"), QStringList {"w.mcworld=OLD ARCHIVE"});
        else
            QCOMPARE(vxltest::pythonTree(world), QStringList {"level.dat=OLD"});
    }
};

VXL_TEST_MAIN(TestWorldCopyWorker)
#include "tst_worldcopyworker.moc"
