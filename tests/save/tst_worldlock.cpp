#include "save/killpoint.h"
#include "save/replacefolder.h"
#include "save/stagedwrites.h"
#include "save/worldlock.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock() failing as over NFS: `error` for a descriptor open only for
// reading, or for a folder's. The lock opens a folder for reading only, and
// a lock file so where this user may not write it.
KillPointHook nfsFlock(int error, bool foldersOnly)
{
    return [error, foldersOnly](const char* step, const QString& path) {
        if (qstrcmp(step, "lock-take") != 0)
            return 0;
        const bool folder = QFileInfo(path).isDir();
        const bool readOnly = folder || ::access(QFile::encodeName(path).constData(), W_OK) != 0;
        return (foldersOnly ? folder : readOnly) ? error : 0;
    };
}

} // namespace

// Arguments: world, and "nfs" for flock failing as over NFS. Tries the
// world's lock as a second instance would, says "held", "busy" or why not,
// and keeps it until its standard input closes.
VXL_TEST_CHILD(tryWorldLock)
{
    if (args.value(1) == "nfs")
        setKillPointHookForTesting(nfsFlock(EBADF, false));
    WorldLock lock(args.at(0));
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(lock.held() ? "held\n" : lock.busy() ? "busy\n" : lock.refusal().toUtf8() + "\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    return 0;
}

// Arguments: file. Holds a record lock on it, as this program's open
// world database does, says "held", and lets go when its standard input
// closes.
VXL_TEST_CHILD(holdRecordLock)
{
    const int fd = ::open(QFile::encodeName(args.at(0)).constData(), O_RDWR | O_CLOEXEC);
    struct flock take {};
    take.l_type = F_WRLCK;
    take.l_whence = SEEK_SET;
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(fd >= 0 && ::fcntl(fd, F_SETLK, &take) == 0 ? "held\n" : "not held\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    return 0;
}

namespace {

// What a second instance gets when it tries the lock of `world` now.
QByteArray secondInstanceTries(const QString& world)
{
    QScopedPointer<QProcess> child(vxltest::startChild("tryWorldLock", {world}));
    if (!child->waitForReadyRead(30000))
        return "no answer";
    const QByteArray said = child->readLine().trimmed();
    child->closeWriteChannel();
    child->waitForFinished(30000);
    return said;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A Java Edition world with the game's lock file (and a Bedrock one's).
void makeGameWorld(const QString& world, const QByteArray& level)
{
    QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), level));
    QVERIFY(vxltest::writeFile(world + QStringLiteral("/session.lock"), QByteArray()));
    QVERIFY(vxltest::writeFile(world + QStringLiteral("/db/LOCK"), QByteArray()));
}

int modeOnDisk(const QString& file)
{
    return vxltest::runPython("import os, sys; print(os.stat(sys.argv[1]).st_mode & 0o777)", {file}).trimmed().toInt();
}

QString textOnDisk(const QString& file)
{
    return QString::fromUtf8(vxltest::runPython("import sys; sys.stdout.write(open(sys.argv[1]).read())", {file}));
}

} // namespace

class TestWorldLock : public QObject
{
    Q_OBJECT
private slots:
    // The game's record lock on its lock file is seen on the file itself,
    // on every file system: on a btrfs subvolume the system's list of locks
    // names another device than the file's. An in-place save then writes
    // nothing; once the game lets go, it writes.
    void gameLockSeen_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("lockFile");
        QTest::newRow("java, this disk") << "here" << "session.lock";
        QTest::newRow("bedrock, this disk") << "here" << "db/LOCK";
        QTest::newRow("java, btrfs subvolume") << "btrfs" << "session.lock";
        QTest::newRow("bedrock, btrfs subvolume") << "btrfs" << "db/LOCK";
    }
    void gameLockSeen()
    {
        QFETCH(QString, disk);
        QFETCH(QString, lockFile);
        std::unique_ptr<vxltest::BtrfsDisk> btrfs;
        QString root;
        if (disk == "btrfs") {
            btrfs = std::make_unique<vxltest::BtrfsDisk>();
            if (!btrfs->valid())
                QSKIP(qPrintable(QStringLiteral("no btrfs subvolume here: ") + btrfs->why()));
            root = btrfs->path();
        } else {
            root = vxltest::makeTempDir(QStringLiteral("gamelock"));
        }
        const QString world = root + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        QScopedPointer<QProcess> game(vxltest::holdLock(world + QLatin1Char('/') + lockFile));
        QVERIFY(game);
        {
            const WorldLock lock(world);
            QVERIFY(!lock.held());
            QVERIFY(lock.gameHolds());
            QVERIFY2(lock.refusal().startsWith(QStringLiteral("The world is open in the game (it holds \"")
                                               + QDir::toNativeSeparators(world + QLatin1Char('/') + lockFile)),
                     qPrintable(lock.refusal()));
        }
        {
            // Nothing is written beside the world either.
            StagedWrites stage(world);
            QVERIFY(!stage.write(world + QStringLiteral("/level.dat"), "NEW"));
            QVERIFY(!stage.commit());
            QVERIFY2(stage.error().startsWith(QStringLiteral("The world is open in the game")), qPrintable(stage.error()));
            QCOMPARE(entriesOf(root), QStringList {"W"});
        }
        QCOMPARE(textOnDisk(world + QStringLiteral("/level.dat")), QString("OLD"));
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + QStringLiteral("/level.dat"), "NEW"));
            QVERIFY2(stage.commit(), qPrintable(stage.error()));
        }
        QCOMPARE(textOnDisk(world + QStringLiteral("/level.dat")), QString("NEW"));
        // Nothing of the lock stays beside the world.
        QCOMPARE(entriesOf(root), QStringList {"W"});
    }

    // The game that opens the world after the stage took the lock is seen
    // right before the commit.
    void gameCheckedAgainBeforeTheCommit()
    {
        const QString world = vxltest::makeTempDir(QStringLiteral("gamelate")) + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        StagedWrites stage(world);
        QVERIFY(stage.write(world + QStringLiteral("/level.dat"), "NEW"));
        QScopedPointer<QProcess> game(vxltest::holdLock(world + QStringLiteral("/session.lock")));
        QVERIFY(game);
        QVERIFY(!stage.commit());
        QVERIFY2(stage.error().startsWith(QStringLiteral("The world is open in the game")), qPrintable(stage.error()));
        QCOMPARE(textOnDisk(world + QStringLiteral("/level.dat")), QString("OLD"));
        QCOMPARE(entriesOf(world), QStringList({"db", "level.dat", "session.lock"}));
    }

    // The record lock this process holds on a database of its own is not
    // the game's, and looking at it does not let it go (closing any
    // descriptor of the file would).
    void ownStoreIsNotTheGame()
    {
        const QString world = vxltest::makeTempDir(QStringLiteral("ownstore")) + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        const int fd = ::open(QFile::encodeName(world + QStringLiteral("/db/LOCK")).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        struct flock take {};
        take.l_type = F_WRLCK;
        take.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_SETLK, &take), 0);
        for (int i = 0; i < 2; ++i) {
            const WorldLock lock(world);
            QVERIFY(lock.held());
            QVERIFY(!lock.gameHolds());
            QCOMPARE(lock.checkGame(), QString());
        }
        const QByteArray tried = vxltest::runPython(
            "import fcntl, sys\nf = open(sys.argv[1], 'a+')\n"
            "try:\n    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB); print('taken')\n"
            "except OSError:\n    print('held')\n",
            {world + QStringLiteral("/db/LOCK")});
        QCOMPARE(tried.trimmed(), QByteArray("held"));
        ::close(fd);
    }

    // Another instance of this program with the world's database open is
    // named as such, not as the game.
    void otherInstanceStoreIsNamed()
    {
        const QString world = vxltest::makeTempDir(QStringLiteral("otherstore")) + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        QScopedPointer<QProcess> other(vxltest::startChild("holdRecordLock", {world + QStringLiteral("/db/LOCK")}));
        QVERIFY(other->waitForReadyRead(30000));
        QCOMPARE(other->readLine().trimmed(), QByteArray("held"));
        {
            const WorldLock lock(world);
            QVERIFY(!lock.held());
            QVERIFY(lock.gameHolds());
            QVERIFY2(lock.refusal().startsWith(QStringLiteral("The world is open in another window of this program")),
                     qPrintable(lock.refusal()));
        }
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(30000));
        QVERIFY(WorldLock(world).held());
    }

    // The lock is held across the swap that puts a new copy in the world's
    // place, for a second instance (another process) through any path to
    // the world; within one process it is never taken twice.
    void heldAcrossTheSwap()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("acrossswap"));
        const QString world = root + QStringLiteral("/saves/W");
        makeGameWorld(world, "OLD");
        QVERIFY(QFile::link(root + QStringLiteral("/saves"), root + QStringLiteral("/linked")));
        const QString copy = root + QStringLiteral("/saves/W_VXLbackup");
        makeGameWorld(copy, "NEW");
        {
            const WorldLock lock(world);
            QVERIFY(lock.held());
            QVERIFY(lock.covers(root + QStringLiteral("/linked/W")));
            {
                const WorldLock again(world);
                QVERIFY(!again.held());
                QVERIFY(again.busy());
            }
            QCOMPARE(secondInstanceTries(world), QByteArray("busy"));
            QVERIFY(lock.carryTo(copy));
            QVERIFY(replaceFolder(copy, world));
            QCOMPARE(textOnDisk(world + QStringLiteral("/level.dat")), QString("NEW"));
            QCOMPARE(secondInstanceTries(world), QByteArray("busy"));
            QCOMPARE(secondInstanceTries(root + QStringLiteral("/linked/W")), QByteArray("busy"));
            QCOMPARE(secondInstanceTries(root + QStringLiteral("/saves/./W/")), QByteArray("busy"));
        }
        QCOMPARE(secondInstanceTries(world), QByteArray("held"));
        QCOMPARE(entriesOf(root + QStringLiteral("/saves")), QStringList {"W"});
    }

    // Every path to a world, one that exists or one not made yet, gives
    // the same canonical path and lock file: links resolved, "." and a
    // trailing slash dropped, the missing rest kept as it is spelt.
    void canonicalPathOfAnyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("lockFile");
        QTest::newRow("world") << "saves/W" << "saves/W" << "saves/.W.VXLlock";
        QTest::newRow("world through a link") << "linked/./W/" << "saves/W" << "saves/.W.VXLlock";
        QTest::newRow("new world through a link") << "linked/New" << "saves/New" << "saves/.New.VXLlock";
        QTest::newRow("new folders through a link")
            << "linked/a/b/" << "saves/a/b" << "saves/.a.VXLlock";
        QTest::newRow("new folders") << "gone/a" << "gone/a" << ".gone.VXLlock";
    }

    void canonicalPathOfAnyPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, canonical);
        QFETCH(QString, lockFile);
        const QString root = QFileInfo(vxltest::makeTempDir(QStringLiteral("canonical"))).canonicalFilePath();
        makeGameWorld(root + QStringLiteral("/saves/W"), "OLD");
        QVERIFY(QFile::link(root + QStringLiteral("/saves"), root + QStringLiteral("/linked")));
        QCOMPARE(WorldLock::canonicalPath(root + QLatin1Char('/') + path), root + QLatin1Char('/') + canonical);
        QCOMPARE(WorldLock::lockFilePath(root + QLatin1Char('/') + path), root + QLatin1Char('/') + lockFile);
    }

    // Over NFS flock is a whole-file record lock: an exclusive one needs a
    // descriptor open for writing, which a folder never is, and a server
    // without its lock service refuses it outright. With flock failing so,
    // the lock file beside the world holds it alone, for a world and for
    // one not made yet, carried to the copy that takes its place; a second
    // instance still meets it, and an in-place save goes through.
    void foldersRefusedAsOverNfs_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("foldersOnly");
        QTest::newRow("read-only descriptors refused") << int(EBADF) << false;
        QTest::newRow("folders without locks") << int(ENOLCK) << true;
    }
    void foldersRefusedAsOverNfs()
    {
        QFETCH(int, error);
        QFETCH(bool, foldersOnly);
        const QString root = vxltest::makeTempDir(QStringLiteral("nfs"));
        const QString world = root + QStringLiteral("/W");
        const QString copy = root + QStringLiteral("/W_VXLbackup");
        makeGameWorld(world, "OLD");
        QVERIFY(QDir().mkpath(copy));
        setKillPointHookForTesting(nfsFlock(error, foldersOnly));
        for (const QString& path : {world, root + QStringLiteral("/New")}) {
            const WorldLock lock(path);
            QVERIFY2(lock.held(), qPrintable(lock.refusal()));
            QVERIFY(QFileInfo::exists(WorldLock::lockFilePath(path)));
            QVERIFY(WorldLock(path).busy());
            QCOMPARE(secondInstanceTries(path), QByteArray("busy"));
            QVERIFY(lock.carryTo(copy));
        }
        bool saved = false;
        QString why;
        {
            StagedWrites stage(world);
            saved = stage.write(world + QStringLiteral("/level.dat"), "NEW") && stage.commit();
            why = stage.error();
        }
        setKillPointHookForTesting({});
        QVERIFY2(saved, qPrintable(why));
        QCOMPARE(textOnDisk(world + QStringLiteral("/level.dat")), QString("NEW"));
        QCOMPARE(entriesOf(root), QStringList({"W", "W_VXLbackup"}));
    }

    // Another user's lock file is opened read-only and still locks: where
    // the folder cannot be locked, it alone stops this user, who is told
    // whose save holds the world. Over NFS such a file cannot be locked at
    // all, and the other user is refused with the system's reason.
    void anotherUsersLockFile()
    {
        const vxltest::OtherUser nobody("nobody");
        if (!nobody.unavailable().isEmpty())
            QSKIP(qPrintable(nobody.unavailable()));
        QVERIFY2(nobody.error().isEmpty(), qPrintable(nobody.error()));
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vxl-lockfile-XXXXXX"));
        QVERIFY(dir.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
        const QString world = dir.path() + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        QVERIFY(vxltest::writeFile(WorldLock::lockFilePath(world), QByteArray()));
        QCOMPARE(modeOnDisk(WorldLock::lockFilePath(world)), 0644);
        const auto tryAsNobody = [&](const QStringList& args) {
            return std::unique_ptr<QProcess>(
                nobody.startChild("tryWorldLock", args, QProcessEnvironment::systemEnvironment()));
        };

        const std::unique_ptr<QProcess> holder = tryAsNobody({world});
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        setKillPointHookForTesting(nfsFlock(ENOLCK, true));
        {
            const WorldLock lock(world);
            QVERIFY(lock.busy());
            QCOMPARE(lock.refusal(), QStringLiteral("Another user (nobody) is saving this world."));
        }
        setKillPointHookForTesting({});
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(30000));

        const std::unique_ptr<QProcess> refused = tryAsNobody({world, QStringLiteral("nfs")});
        QVERIFY(refused->waitForReadyRead(30000));
        const QString said = QString::fromUtf8(refused->readLine().trimmed());
        refused->closeWriteChannel();
        QVERIFY(refused->waitForFinished(30000));
        QCOMPARE(said, QStringLiteral("The world could not be locked for saving: the system refused a lock on \"%1\" (%2).")
                           .arg(WorldLock::lockFilePath(world), QString::fromLocal8Bit(strerror(EBADF))));
        QVERIFY(WorldLock(world).held());
    }

    // A lock file a killed instance left stays no lock: the next one takes
    // it and removes it when it lets go; a file of the user's under the
    // name (it holds something) stays.
    void leftLockFile()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("leftlock"));
        const QString world = root + QStringLiteral("/W");
        makeGameWorld(world, "OLD");
        const QString file = WorldLock::lockFilePath(world);
        QCOMPARE(file, root + QStringLiteral("/.W.VXLlock"));
        QVERIFY(vxltest::writeFile(file, QByteArray()));
        {
            const WorldLock lock(world);
            QVERIFY(lock.held());
        }
        QCOMPARE(entriesOf(root), QStringList {"W"});

        // Made under a private umask, it is still open to other users.
        {
            const mode_t mask = ::umask(077);
            const WorldLock lock(world);
            ::umask(mask);
            QVERIFY(lock.held());
            QCOMPARE(modeOnDisk(file), 0644);
        }
        QVERIFY(vxltest::writeFile(file, "the user's"));
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        {
            const WorldLock lock(world);
            QVERIFY(lock.held());
        }
        QCOMPARE(textOnDisk(file), QString("the user's"));
        QCOMPARE(modeOnDisk(file), 0600);

        // A world not made yet leaves no lock file where it is to be.
        {
            const WorldLock lock(root + QStringLiteral("/New"));
            QVERIFY(lock.held());
            QCOMPARE(secondInstanceTries(root + QStringLiteral("/New")), QByteArray("busy"));
        }
        QCOMPARE(entriesOf(root), QStringList({".W.VXLlock", "W"}));
    }

    // A holder or a journal's owner is named as the system's user list names
    // them, and by number where the list knows no such user.
    void userNamedOrNumbered_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::newRow("this user") << uint(::geteuid());
        QTest::newRow("root") << 0u;
        QTest::newRow("no such user") << 4000000000u;
    }
    void userNamedOrNumbered()
    {
        QFETCH(uint, uid);
        const QByteArray listed = vxltest::runPython("import pwd, sys\n"
                                                     "try:\n    print(pwd.getpwuid(int(sys.argv[1])).pw_name)\n"
                                                     "except KeyError:\n    print(sys.argv[1])\n",
                                                     {QString::number(uid)});
        QVERIFY(!listed.trimmed().isEmpty());
        QCOMPARE(userName(uid), QString::fromLocal8Bit(listed.trimmed()));
    }
};

VXL_TEST_MAIN(TestWorldLock)
#include "tst_worldlock.moc"
