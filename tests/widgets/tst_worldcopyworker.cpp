// The world copy and the tidy-up run off the GUI thread behind the wait
// dialog; when the system gives no thread they run on the calling thread
// and still end, with the same result on the disk.

#include "services/workerthreads.h"
#include "testsupport.h"
#include "widgets/worldcopyworker.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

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
};

VXL_TEST_MAIN(TestWorldCopyWorker)
#include "tst_worldcopyworker.moc"
