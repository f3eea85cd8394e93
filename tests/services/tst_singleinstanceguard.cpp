#include "services/singleinstanceguard.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <cstdio>
#include <memory>

// Child: takes the first free key of "<base>_1" and "<base>_2" the way main
// does, prints which one ("1", "2") or "none", and holds it until stdin closes.
VXL_TEST_CHILD(holdKey)
{
    const QString base = args.at(0);
    auto guard = std::make_unique<SingleInstanceGuard>(base + "_1");
    QByteArray which = "1";
    if (!guard->tryToRun()) {
        guard = std::make_unique<SingleInstanceGuard>(base + "_2");
        which = "2";
        if (!guard->tryToRun()) {
            std::fputs("none\n", stdout);
            std::fflush(stdout);
            return 0;
        }
    }
    std::fputs((which + "\n").constData(), stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

    QString base;
    std::vector<std::unique_ptr<QProcess>> running;

    QString start()
    {
        auto p = std::unique_ptr<QProcess>(vxltest::startChild("holdKey", {base}));
        if (!p->waitForReadyRead(60000))
            return QStringLiteral("no answer");
        const QString answer = QString::fromLatin1(p->readLine()).trimmed();
        running.push_back(std::move(p));
        return answer;
    }

private slots:
    void initTestCase()
    {
        base = QStringLiteral("VXL_Test_Guard_%1").arg(QCoreApplication::applicationPid());
    }

    void cleanup()
    {
        for (auto& p : running) {
            p->closeWriteChannel();
            if (!p->waitForFinished(10000))
                p->kill();
            p->waitForFinished(30000);
        }
        running.clear();
    }

    void keyHashIsSha1OfKeyAndSalt()
    {
        const QString hash = SingleInstanceGuard::generateKeyHash("a", "b");
        QCOMPARE(hash, QString::fromLatin1(QCryptographicHash::hash("ab", QCryptographicHash::Sha1).toHex()));
        QCOMPARE(hash.size(), 40);
        QVERIFY(SingleInstanceGuard::generateKeyHash("k", "_memLockKey")
                != SingleInstanceGuard::generateKeyHash("k", "_sharedmemKey"));
    }

    void atMostTwoHolders()
    {
        QCOMPARE(start(), QStringLiteral("1"));
        QCOMPARE(start(), QStringLiteral("2"));
        auto third = std::unique_ptr<QProcess>(vxltest::startChild("holdKey", {base}));
        QVERIFY(third->waitForFinished(60000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(QString::fromLatin1(third->readAllStandardOutput()).trimmed(), QStringLiteral("none"));
    }

    void keyIsFreeAgainAfterItsHolderIsKilled()
    {
        QCOMPARE(start(), QStringLiteral("1"));
        QCOMPARE(start(), QStringLiteral("2"));
        running.front()->kill(); // SIGKILL: no chance to detach
        QVERIFY(running.front()->waitForFinished(30000));
        QCOMPARE(start(), QStringLiteral("1"));
    }

    void sameProcessSeesItsOwnKeyAsHeld()
    {
        SingleInstanceGuard a(base + "_local");
        QVERIFY(!a.isAnotherRunning());
        QVERIFY(a.tryToRun());
        QVERIFY(!a.isAnotherRunning()); // attached already
        SingleInstanceGuard b(base + "_local");
        QVERIFY(b.isAnotherRunning());
        QVERIFY(!b.tryToRun());
        a.release();
        QVERIFY(b.tryToRun());
    }
};

VXL_TEST_MAIN(TestSingleInstanceGuard)
#include "tst_singleinstanceguard.moc"
