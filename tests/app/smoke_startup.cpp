#include "testsupport.h"

#include <QDir>
#include <memory>

// Starts the real executable (under the X server that runs the test suite).
class TestStartup : public QObject
{
    Q_OBJECT

    static std::unique_ptr<QProcess> launch(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        // Keys of this test run only: a running program or another test run
        // on the machine must not take them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VXL_INSTANCE_KEY_BASE"),
                   QStringLiteral("VXL_Test_Instance_%1_").arg(QCoreApplication::applicationPid()));
        p->setProcessEnvironment(env);
        p->setProgram(QStringLiteral(VXL_APP_PATH));
        p->setArguments(args);
        p->start();
        return p;
    }

private slots:
    void startsLogsAndExitsCleanly()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run the suite under xvfb-run)");
        auto app = launch({QStringLiteral("--quit-after-start")});
        QVERIFY(app->waitForFinished(60000));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        const QString err = QString::fromLocal8Bit(app->readAllStandardError());
        // Debug lines pass through the installed handler to Qt's default one.
        QVERIFY2(err.contains(QStringLiteral("Voxelry 0.9.0 starting as instance 1")), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("Voxelry exiting")));
        // The working directory was prepared under the private home.
        QVERIFY(QDir(vxltest::homeDir() + "/.local/share/Voxelry/Voxelry/EDITOR/workspaces/0").exists());
    }

    void thirdInstanceLeavesQuietly()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (run the suite under xvfb-run)");
        auto first = launch({});
        auto second = launch({});
        QVERIFY(first->waitForStarted(30000));
        QVERIFY(second->waitForStarted(30000));
        // Wait until both have taken their key and logged their start.
        QByteArray firstLog, secondLog;
        QTRY_VERIFY_WITH_TIMEOUT((firstLog += first->readAllStandardError()).contains("starting as instance")
                                     || first->state() != QProcess::Running, 30000);
        QTRY_VERIFY_WITH_TIMEOUT((secondLog += second->readAllStandardError()).contains("starting as instance")
                                     || second->state() != QProcess::Running, 30000);
        QVERIFY(firstLog.contains("starting as instance") && secondLog.contains("starting as instance"));
        QVERIFY(firstLog.contains("instance 1") != secondLog.contains("instance 1"));
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(second->state(), QProcess::Running);

        auto third = launch({});
        QVERIFY(third->waitForFinished(30000));
        QCOMPARE(third->exitCode(), 0);
        QVERIFY(third->readAllStandardError().isEmpty());
        QVERIFY(third->readAllStandardOutput().isEmpty());

        for (auto* p : {first.get(), second.get()}) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }
};

VXL_TEST_MAIN(TestStartup)
#include "smoke_startup.moc"
