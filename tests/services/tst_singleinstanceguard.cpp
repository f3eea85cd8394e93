#include "services/singleinstanceguard.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Child: takes the first free key of "<base>_1" and "<base>_2" the way main
// does, prints which one ("1", "2"), "none", or "problem <why>" when a key
// could not be tried, then the folder of the keys, and holds the key until
// stdin closes.
VXL_TEST_CHILD(holdKey)
{
    const QString base = args.at(0);
    std::unique_ptr<SingleInstanceGuard> guard;
    QByteArray which;
    for (const char* n : {"1", "2"}) {
        guard = std::make_unique<SingleInstanceGuard>(base + "_" + n);
        if (guard->tryToRun()) {
            which = n;
            break;
        }
        if (!guard->problem().isEmpty()) {
            which = "problem " + guard->problem().toUtf8();
            break;
        }
    }
    if (which.isEmpty() || which.startsWith("problem")) {
        std::fputs((which.isEmpty() ? QByteArray("none\n") : which + "\n").constData(), stdout);
        std::fflush(stdout);
        return 0;
    }
    std::fputs((which + "\n" + QFile::encodeName(SingleInstanceGuard::lockFolder()) + "\n").constData(), stdout);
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

    // Starts a holder (as `user` when given, with `environment` when not
    // empty) and returns its first line; `folder` receives the second.
    QString start(const QProcessEnvironment& environment = {}, const vxltest::OtherUser* user = nullptr,
                  QString* folder = nullptr)
    {
        std::unique_ptr<QProcess> p;
        if (user) {
            p.reset(user->startChild("holdKey", {base}, environment));
        } else if (!environment.isEmpty()) {
            // startChild passes this process's environment on.
            const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
            const char* const names[] = {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"};
            for (const char* name : names)
                qputenv(name, environment.value(QLatin1String(name)).toLocal8Bit());
            p.reset(vxltest::startChild("holdKey", {base}));
            for (const char* name : names) {
                if (own.contains(QLatin1String(name)))
                    qputenv(name, own.value(QLatin1String(name)).toLocal8Bit());
                else
                    qunsetenv(name);
            }
        } else {
            p.reset(vxltest::startChild("holdKey", {base}));
        }
        p->waitForStarted(60000);
        QByteArray out;
        while (out.count('\n') < 2 && p->state() != QProcess::NotRunning && p->waitForReadyRead(60000))
            out += p->readAll();
        out += p->readAll();
        if (p->state() == QProcess::NotRunning) {
            p->waitForFinished(60000);
            out += p->readAll();
        }
        const QList<QByteArray> lines = out.split('\n');
        if (folder)
            *folder = QFile::decodeName(lines.value(1));
        running.push_back(std::move(p));
        return lines.isEmpty() || lines.first().isEmpty() ? QStringLiteral("no answer")
                                                          : QString::fromUtf8(lines.first());
    }

    // The folder's lock files.
    static QStringList locksIn(const QString& folder)
    {
        return QDir(folder).entryList({"voxelry-*.lock"}, QDir::Files);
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

    // Another user runs beside this one, whatever this user runs, in the
    // same temporary folder: their keys are their own. A folder of their
    // name another user made there first is not used.
    void eachUserHasTheirOwnKeys()
    {
        const vxltest::OtherUser nobody("nobody");
        if (!nobody.unavailable().isEmpty())
            QSKIP(qPrintable(nobody.unavailable()));
        QVERIFY2(nobody.error().isEmpty(), qPrintable(nobody.error()));
        // Where every user may go (the test's home is private).
        QTemporaryDir dir(QDir::tempPath() + "/vxl-users-XXXXXX");
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QDir().mkpath(root + "/tmp");
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(root + "/tmp").constData(), 01777), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", root + "/tmp");
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("XDG_CACHE_HOME", root + "/nobody-cache");

        QString mine;
        QCOMPARE(start(environment, nullptr, &mine), QStringLiteral("1"));
        QCOMPARE(mine, root + "/tmp/voxelry-" + QString::number(::geteuid()));
        QCOMPARE(start(environment), QStringLiteral("2"));
        QString theirs;
        QCOMPARE(start(environment, &nobody, &theirs), QStringLiteral("1"));
        QCOMPARE(theirs, root + "/tmp/voxelry-65534");
        QCOMPARE(start(environment, &nobody), QStringLiteral("2"));
        QCOMPARE(start(environment, &nobody), QStringLiteral("none"));
        QCOMPARE(start(environment), QStringLiteral("none"));
        QCOMPARE(QFileInfo(theirs).ownerId(), 65534u);
        QCOMPARE(QFileInfo(theirs).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
        cleanup();

        // Made by this user before them: refused, and their cache folder
        // holds the keys.
        QVERIFY(QDir(theirs).removeRecursively());
        QVERIFY(QDir().mkpath(theirs));
        QVERIFY(QDir().mkpath(root + "/nobody-cache"));
        QCOMPARE(::chown(QFile::encodeName(root + "/nobody-cache").constData(), 65534, 65534), 0);
        QCOMPARE(start(environment, &nobody, &theirs), QStringLiteral("1"));
        QCOMPARE(theirs, root + "/nobody-cache/Voxelry/run");
        QCOMPARE(QFileInfo(theirs).ownerId(), 65534u);
        QVERIFY(locksIn(root + "/tmp/voxelry-65534").isEmpty());
        cleanup();

        // A temporary folder they may not write in: the same.
        environment.insert("TMPDIR", root);
        QCOMPARE(start(environment, &nobody, &theirs), QStringLiteral("1"));
        QCOMPARE(theirs, root + "/nobody-cache/Voxelry/run");
        QCOMPARE(start(environment, &nobody), QStringLiteral("2"));
    }

    // Where the keys are when the temporary folder cannot be used (a path
    // below a file), and what is said when no folder at all can hold them.
    void keysWithoutATemporaryFolder_data()
    {
        QTest::addColumn<QString>("runtime"); // "own", "other user's", "none"
        QTest::addColumn<bool>("cache");      // the cache folder can be written
        QTest::addColumn<QString>("where");   // "runtime", "cache", or the problem's beginning

        QTest::newRow("runtime folder") << "own" << true << "runtime";
        QTest::newRow("no runtime folder: cache folder") << "none" << true << "cache";
        QTest::newRow("another user's runtime folder: cache folder") << "other user's" << true << "cache";
        QTest::newRow("no folder at all") << "none" << false << "problem No folder could hold its run lock";
    }

    void keysWithoutATemporaryFolder()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, cache);
        QFETCH(QString, where);
        const QString root = vxltest::makeTempDir("notemp");
        QVERIFY(vxltest::writeFile(root + "/file", "not a folder"));
        QProcessEnvironment environment;
        environment.insert("TMPDIR", root + "/file/tmp");
        environment.insert("XDG_CACHE_HOME", cache ? root + "/cache" : root + "/file/cache");
        const QString runtimeFolder = root + "/runtime";
        QVERIFY(QDir().mkpath(runtimeFolder));
        QVERIFY(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (runtime == "other user's") {
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(runtimeFolder).constData(), 65534, 65534), 0);
        }
        environment.insert("XDG_RUNTIME_DIR", runtime == "none" ? QString() : runtimeFolder);

        QString folder;
        const QString answer = start(environment, nullptr, &folder);
        if (where.startsWith("problem")) {
            QVERIFY2(answer.startsWith(where), qPrintable(answer));
            // Every place tried is named with why it could not be used.
            QVERIFY2(answer.contains("XDG_RUNTIME_DIR is not set")
                         && answer.contains("the temporary folder \"" + root + "/file/tmp\" does not exist")
                         && answer.contains(root + "/file/cache/Voxelry/run"),
                     qPrintable(answer));
            return;
        }
        QCOMPARE(answer, QStringLiteral("1"));
        const QString expected = where == "runtime" ? runtimeFolder : root + "/cache/Voxelry/run";
        QCOMPARE(folder, expected);
        QCOMPARE(locksIn(expected).size(), 1);
        // The key is held there: a second holder gets the other one.
        QCOMPARE(start(environment), QStringLiteral("2"));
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
