#include "services/appsettings.h"
#include "services/filecache.h"
#include "services/findentry.h"
#include "save/foldercopy.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "services/instance.h"
#include "save/killpoint.h"
#include "save/savejournal.h"
#include "save/replacefolder.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QDirIterator>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

// Child: a process whose file-size limit is tiny, so a large write fails part
// way as on a full disk. Arguments: path, size to write.
VXL_TEST_CHILD(writeWithSmallFileLimit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    const bool ok = writeWholeFile(args.at(0), QByteArray(args.at(1).toInt(), 'n'));
    return ok ? 0 : 1;
}

class TestFileUtils : public QObject
{
    Q_OBJECT
private slots:
    void wholeFileReadWriteCopy()
    {
        const QString dir = vxltest::makeTempDir();
        const QByteArray data("\x00\x01payload\xff", 10);
        QVERIFY(writeWholeFile(dir + "/a.bin", data));
        QCOMPARE(readWholeFile(dir + "/a.bin"), data);
        QCOMPARE(readFileRange(dir + "/a.bin", 2, 7), QByteArray("payload"));
        QCOMPARE(readFileRange(dir + "/a.bin", 9, 100), QByteArray("\xff", 1));
        QVERIFY(readFileRange(dir + "/a.bin", 100, 4).isEmpty());

        QVERIFY(writeWholeFile(dir + "/b.bin", "old contents"));
        QVERIFY(copyFile(dir + "/a.bin", dir + "/b.bin"));
        QCOMPARE(readWholeFile(dir + "/b.bin"), data);

        // A missing source leaves the destination alone, and is named.
        vxltest::LogCapture log;
        QVERIFY(!copyFile(dir + "/missing.bin", dir + "/b.bin"));
        QCOMPARE(log.lines(), QStringList {"ERROR-File could not be opened for reading! " + dir + "/missing.bin"});
        QCOMPARE(readWholeFile(dir + "/b.bin"), data);
        QVERIFY(readWholeFile(dir + "/missing.bin").isEmpty());
        // No temporary files are left behind.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"a.bin", "b.bin"}));
    }

    void unwritableTargetIsLoggedAndReported()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(writeWholeFile(dir + "/plain", "x"));
        vxltest::LogCapture log;
        const QString bad = dir + "/plain/inside.bin"; // parent is a file
        QVERIFY(!writeWholeFile(bad, "data"));
        QVERIFY(log.lines().contains("ERROR-File could not be opened for writing! " + bad));
        QCOMPARE(readWholeFile(dir + "/plain"), QByteArray("x"));
    }

    void writeIntoAWorldIsRecorded_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("tooLarge"); // for the drive the world is on
        QTest::addColumn<bool>("written");
        QTest::newRow("recorded and written") << false << false << true;
        QTest::newRow("record refused: nothing made") << true << false << false;
        QTest::newRow("record taken, drive full") << false << true << false;
    }
    // The temporary file of a write into a world is in the world's journal
    // while it stands, and its record is dropped once it is gone; a journal
    // that cannot be written stops the write before anything is made.
    void writeIntoAWorldIsRecorded()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, tooLarge);
        QFETCH(bool, written);
        vxltest::SmallDisk disk(64 * 1024);
        if (tooLarge && !disk.valid())
            QSKIP("No small file system could be mounted here (mounting needs root).");
        const QString world = (disk.valid() ? disk.path() : vxltest::makeTempDir("recorded")) + "/w";
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "old"));
        // A folder where the journal goes: no journal can be written.
        if (refuse)
            QVERIFY(QDir().mkpath(SaveJournal::path(world) + "/in the way"));
        const QByteArray data = tooLarge ? QByteArray(256 * 1024, 'n') : QByteArray("new");
        QStringList recorded; // what the journal lists as made right before the rename
        setKillPointHookForTesting([&](const char* step, const QString&) {
            if (qstrcmp(step, "whole-rename") == 0) {
                for (const auto& made : SaveJournal::made(world))
                    recorded << made.first;
            }
            return 0;
        });
        vxltest::LogCapture log;
        const bool ok = writeWholeFile(world + "/region/r.0.0.mca", data, world, nullptr, true);
        setKillPointHookForTesting({});
        QCOMPARE(ok, written);
        QCOMPARE(readWholeFile(world + "/region/r.0.0.mca"), written ? data : QByteArray("old"));
        QCOMPARE(QDir(world + "/region").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {"r.0.0.mca"});
        QCOMPARE(recorded.size(), written ? 1 : 0);
        if (written)
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(world)
                                        + "/region/\\.r\\.0\\.0\\.mca\\.part-[0-9a-f]{12}$")
                         .match(recorded.first())
                         .hasMatch(),
                     qPrintable(recorded.first()));
        QVERIFY(SaveJournal::made(world).isEmpty());
        if (refuse)
            QVERIFY(log.lines().contains("WARNING-" + SaveJournal::writeFailure(world)));
    }

    // A swap whose old folder's removal cannot be recorded moves nothing.
    void replacedFolderUnrecordedMovesNothing()
    {
        const QString root = vxltest::makeTempDir("unrecorded");
        QVERIFY(vxltest::writeFile(root + "/w/level.dat", "OLD"));
        QVERIFY(vxltest::writeFile(root + "/ready/level.dat", "NEW"));
        QStringList told;
        const bool placed = replaceFolder(root + "/ready", root + "/w", nullptr, [&told](const QString& path, bool made) {
            told.append(QString::number(made) + ' ' + QFileInfo(path).fileName());
            return false;
        });
        QVERIFY(!placed);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("1 .w.del-"), qPrintable(told.first()));
        QCOMPARE(readWholeFile(root + "/w/level.dat"), QByteArray("OLD"));
        QCOMPARE(readWholeFile(root + "/ready/level.dat"), QByteArray("NEW"));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList {"ready", "w"}));
    }

    void failedWriteKeepsTheOldFile()
    {
        const QString dir = vxltest::makeTempDir();
        const QString path = dir + "/region.mca";
        QVERIFY(writeWholeFile(path, "the old region"));
        QScopedPointer<QProcess> child(vxltest::startChild("writeWithSmallFileLimit", {path, "100000"}));
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 1); // reported as a failure
        QCOMPARE(readWholeFile(path), QByteArray("the old region"));
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList({"region.mca"}));

        QScopedPointer<QProcess> small(vxltest::startChild("writeWithSmallFileLimit", {path, "100"}));
        QVERIFY(small->waitForFinished(30000));
        QCOMPARE(small->exitCode(), 0);
        QCOMPARE(readWholeFile(path), QByteArray(100, 'n'));
    }

    void directoryCopyAndVerify()
    {
        const QString src = vxltest::makeTempDir("src");
        QVERIFY(vxltest::writeFile(src + "/level.dat", "L"));
        QVERIFY(vxltest::writeFile(src + "/region/r.0.0.mca", "R"));
        QVERIFY(vxltest::writeFile(src + "/DIM-1/region/r.0.0.mca", "N"));
        QVERIFY(QDir().mkpath(src + "/empty"));

        const QString dst = vxltest::makeTempDir("dst");
        QVERIFY(copyDirectory(src, dst));
        QCOMPARE(readWholeFile(dst + "/DIM-1/region/r.0.0.mca"), QByteArray("N"));
        QVERIFY(verifyDirectoryCopy(src, dst));
        // Files keep their times (a world saved back keeps them for what
        // did not change).
        {
            QFile level(src + "/level.dat");
            QVERIFY(level.open(QIODevice::ReadWrite));
            QVERIFY(level.setFileTime(QDateTime::fromSecsSinceEpoch(1500000000), QFileDevice::FileModificationTime));
        }
        QVERIFY(QFile::remove(dst + "/level.dat"));
        QVERIFY(copyDirectory(src, dst));
        QCOMPARE(QFileInfo(dst + "/level.dat").lastModified().toSecsSinceEpoch(), qint64(1500000000));
        // Copied again, files already there are replaced whole.
        QVERIFY(vxltest::writeFile(src + "/DIM-1/region/r.0.0.mca", "NETHER"));
        QVERIFY(copyDirectory(src, dst));
        QCOMPARE(readWholeFile(dst + "/DIM-1/region/r.0.0.mca"), QByteArray("NETHER"));

        QVERIFY(QFile::remove(dst + "/region/r.0.0.mca"));
        QVERIFY(QDir(dst + "/empty").removeRecursively());
        vxltest::LogCapture log;
        QVERIFY(!verifyDirectoryCopy(src, dst));
        QVERIFY(log.lines().contains("WARNING-File r.0.0.mca does not exist"));
        QVERIFY(log.lines().contains("WARNING-Directory empty does not exist"));
        QCOMPARE(log.lines().size(), 2);
    }

    // A link is copied as what it points to: the copy holds no link that
    // could lead a write back into the source or out of it. Hidden entries
    // come along.
    void directoryCopyFollowsLinksAndKeepsHiddenEntries()
    {
        const QString root = vxltest::makeTempDir();
        const QString src = root + "/src";
        QVERIFY(vxltest::writeFile(src + "/level.dat", "L"));
        QVERIFY(vxltest::writeFile(src + "/.hidden", "H"));
        QVERIFY(vxltest::writeFile(src + "/.hdir/a", "A"));
        QVERIFY(vxltest::writeFile(root + "/outside/region/r.0.0.mca", "REGION"));
        QVERIFY(QFile::link("level.dat", src + "/file-link"));
        QVERIFY(QFile::link("../outside/region", src + "/region"));

        const QString dst = root + "/dst";
        QString error;
        QVERIFY(copyDirectory(src, dst, &error));
        QVERIFY(error.isEmpty());
        QVERIFY(verifyDirectoryCopy(src, dst));
        QCOMPARE(readWholeFile(dst + "/.hdir/a"), QByteArray("A"));
        QCOMPARE(readWholeFile(dst + "/.hidden"), QByteArray("H"));
        QCOMPARE(readWholeFile(dst + "/file-link"), QByteArray("L"));
        QCOMPARE(readWholeFile(dst + "/region/r.0.0.mca"), QByteArray("REGION"));
        QDirIterator it(dst, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY2(!QFileInfo(it.next()).isSymLink(), qPrintable(it.filePath()));

        // Writing into the copy leaves the linked original alone.
        QVERIFY(QFile::remove(dst + "/region/r.0.0.mca"));
        QCOMPARE(readWholeFile(root + "/outside/region/r.0.0.mca"), QByteArray("REGION"));

        // A source that is no folder copies nothing.
        QVERIFY(!copyDirectory(src + "/level.dat", root + "/from-file"));
        QVERIFY(!QFileInfo::exists(root + "/from-file"));
    }

    // Links that cannot be followed safely fail the copy, naming the link.
    void directoryCopyRefusesLinksItCannotFollow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("link to its own folder") << "self" << "src/loop";
        QTest::newRow("link to a folder above") << "parent" << "src/db/up";
        QTest::newRow("link to nothing") << "dangling" << "src/gone";
        QTest::newRow("two links to one outside folder") << "twice" << "src/b";
    }

    void directoryCopyRefusesLinksItCannotFollow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        const QString root = vxltest::makeTempDir();
        const QString src = root + "/src";
        QVERIFY(vxltest::writeFile(src + "/level.dat", "L"));
        QVERIFY(vxltest::writeFile(src + "/db/CURRENT", "C"));
        QVERIFY(vxltest::writeFile(root + "/outside/x", "X"));
        if (kind == "self") {
            QVERIFY(QFile::link(".", src + "/loop"));
        } else if (kind == "parent") {
            QVERIFY(QFile::link("..", src + "/db/up"));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link("nothing-here", src + "/gone"));
        } else {
            QVERIFY(QFile::link("../outside", src + "/a"));
            QVERIFY(QFile::link("../outside", src + "/b"));
        }
        QString error;
        vxltest::LogCapture log;
        QVERIFY(!copyDirectory(src, root + "/dst", &error));
        QVERIFY2(error.contains(root + "/" + named), qPrintable(error));
        QVERIFY(log.contains("ERROR-"));
        // The rest was still copied.
        QCOMPARE(readWholeFile(root + "/dst/level.dat"), QByteArray("L"));
    }

    // A drive that fills up fails the copy with the system's reason and says
    // it was full; the file that did not fit leaves nothing behind, and what
    // did fit stays whole.
    void directoryCopyToAFullDrive()
    {
        vxltest::SmallDisk disk(64 * 1024);
        if (!disk.valid())
            QSKIP("no tmpfs can be mounted here");
        const QString src = vxltest::makeTempDir("src");
        QVERIFY(vxltest::writeFile(src + "/a.dat", "A"));
        QVERIFY(vxltest::writeFile(src + "/region/r.0.0.mca", QByteArray(512 * 1024, 'R')));
        QString error;
        bool full = false;
        QVERIFY(!copyDirectory(src, disk.path() + "/copy", &error, &full));
        QVERIFY(full);
        QVERIFY2(error.contains(src + "/region/r.0.0.mca") && error.contains(QString::fromLocal8Bit(strerror(ENOSPC))),
                 qPrintable(error));
        QCOMPARE(QDir(disk.path() + "/copy/region").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(readWholeFile(disk.path() + "/copy/a.dat"), QByteArray("A"));

        // Where there is room, the same copy goes through and says so.
        QVERIFY(copyDirectory(src, vxltest::makeTempDir("dst"), &error, &full));
        QVERIFY(!full);
        QVERIFY(error.isEmpty());
    }

    // What a world holds is listed through its links (the game writes
    // through them) without looping, and a rewrite that keeps a file's size
    // and a time too recent to tell by is still seen.
    void worldCheckSeesWritesThroughLinks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("nothing") << "" << QStringList();
        QTest::newRow("linked region file grows") << "grow" << QStringList {"region/r.0.0.mca"};
        QTest::newRow("linked region file added") << "add" << QStringList {"region/r.1.0.mca"};
        QTest::newRow("same size and time in a linked folder") << "same" << QStringList {"region/r.0.0.mca"};
        QTest::newRow("linked level.dat rewritten") << "level" << QStringList {"level.dat"};
        QTest::newRow("link led elsewhere") << "relink" << QStringList {"region"};
        QTest::newRow("link made a folder") << "unlink" << QStringList {"region"};
    }

    void worldCheckSeesWritesThroughLinks()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, changed);
        const QString root = vxltest::makeTempDir();
        const QString world = root + "/world";
        QVERIFY(vxltest::writeFile(root + "/outside/region/r.0.0.mca", "REGION"));
        QVERIFY(vxltest::writeFile(root + "/outside/level.dat", "LEVEL"));
        QVERIFY(vxltest::writeFile(world + "/db/CURRENT", "C"));
        QVERIFY(QFile::link("../outside/region", world + "/region"));
        QVERIFY(QFile::link("../outside/level.dat", world + "/level.dat"));
        // Links back into the world are listed as links, not entered.
        QVERIFY(QFile::link(".", world + "/self"));
        QVERIFY(QFile::link("..", world + "/db/up"));
        const QString region = root + "/outside/region/r.0.0.mca";
        // A time the clock has not passed yet: what the file holds cannot
        // be told by it.
        const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(600);
        const auto stamp = [&ahead](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadWrite) && file.setFileTime(ahead, QFileDevice::FileModificationTime);
        };
        QVERIFY(stamp(region));
        const QStringList before = folderState(world);
        QVERIFY2(before.contains("l region -> " + root + "/outside/region"), qPrintable(before.join('|')));
        QVERIFY(before.contains("l self -> " + world));
        QVERIFY(!before.join('|').contains("self/"));
        QVERIFY(before.filter(QRegularExpression("^f region/r\\.0\\.0\\.mca\t6 \\d+ [0-9a-f]{64}$")).size() == 1);

        if (change == "grow") {
            QVERIFY(vxltest::writeFile(region, "REGION, longer"));
        } else if (change == "add") {
            QVERIFY(vxltest::writeFile(root + "/outside/region/r.1.0.mca", "MORE"));
        } else if (change == "same") {
            QFile file(region);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write("regioN") == 6 && file.flush());
            QVERIFY(file.setFileTime(ahead, QFileDevice::FileModificationTime));
        } else if (change == "level") {
            QVERIFY(vxltest::writeFile(root + "/outside/level.dat", "LEVEL, by the game"));
        } else if (change == "relink" || change == "unlink") {
            // The same file at another place.
            const QString other = change == "relink" ? root + "/other/region" : world + "/region";
            QVERIFY(QFile::remove(world + "/region"));
            QVERIFY(vxltest::writeFile(other + "/r.0.0.mca", "REGION"));
            QVERIFY(stamp(other + "/r.0.0.mca"));
            if (change == "relink")
                QVERIFY(QFile::link(other, world + "/region"));
        }
        QCOMPARE(changedSince(before, world), changed);
    }

    // A console save is a file with companions "<save>.<x>" beside it: its
    // state is theirs alone, by name, whatever else shares the folder.
    void saveFileCheckSeesItAndItsCompanions_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("nothing") << "" << QStringList();
        QTest::newRow("save rewritten, same size and time") << "same" << QStringList {"world"};
        QTest::newRow("companion rewritten") << "companion" << QStringList {"world.ext"};
        QTest::newRow("companion added") << "added" << QStringList {"world.ext2"};
        // Gone, it is no file to list: the state is compared by the names
        // it had.
        QTest::newRow("save removed") << "removed" << QStringList {"world", "world.ext"};
        QTest::newRow("neighbour and temporary file") << "others" << QStringList();
    }
    void saveFileCheckSeesItAndItsCompanions()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, changed);
        const QString root = vxltest::makeTempDir();
        const QString save = root + "/world";
        QVERIFY(vxltest::writeFile(save, "SAVE"));
        QVERIFY(vxltest::writeFile(save + ".ext", "EXT"));
        QVERIFY(vxltest::writeFile(root + "/worldly", "NOT A COMPANION"));
        const QStringList before = folderState(save);
        QCOMPARE(before.size(), 2);
        // Just written: a rewrite within the clock's step keeps size and
        // time, so the digest goes with each.
        QVERIFY2(before.filter(QRegularExpression("^f world\t4 \\d+ [0-9a-f]{64}$")).size() == 1,
                 qPrintable(before.join('|')));
        QVERIFY(before.filter(QRegularExpression("^f world\\.ext\t3 ")).size() == 1);

        if (change == "same") {
            struct stat st;
            QVERIFY(::stat(QFile::encodeName(save).constData(), &st) == 0);
            QFile file(save);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write("save") == 4 && file.flush());
            file.close();
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(save).constData(), times, 0) == 0);
        } else if (change == "companion") {
            QVERIFY(vxltest::writeFile(save + ".ext", "EXT, by the console"));
        } else if (change == "added") {
            QVERIFY(vxltest::writeFile(save + ".ext2", "NEW"));
        } else if (change == "removed") {
            QVERIFY(QFile::remove(save));
            QVERIFY(vxltest::writeFile(root + "/world2", "SAVE"));
        } else if (change == "others") {
            QVERIFY(vxltest::writeFile(root + "/worldly", "CHANGED"));
            QVERIFY(vxltest::writeFile(root + "/.world.part-1a2b", "PENDING"));
        }
        QCOMPARE(changedSince(before, save), changed);
    }

    // A state that takes a save's files as they stand after it: the files the
    // save wrote or removed are no change any more, those something else
    // wrote or added since still are.
    void stateTakesWhatASaveWrote_data()
    {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("changed");
        const QStringList all {"data/map.dat", "data/new.dat", "level.dat", "region/r.0.0.mca"};
        QTest::newRow("nothing taken") << QStringList() << all;
        QTest::newRow("the save's own files") << QStringList {"level.dat", "data/map.dat"}
                                              << QStringList {"data/new.dat", "region/r.0.0.mca"};
        QTest::newRow("every file") << all << QStringList();
    }

    void stateTakesWhatASaveWrote()
    {
        QFETCH(QStringList, written);
        QFETCH(QStringList, changed);
        const QString world = vxltest::makeTempDir("world");
        QVERIFY(vxltest::writeFile(world + "/level.dat", "LEVEL"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "REGION"));
        QVERIFY(vxltest::writeFile(world + "/data/map.dat", "MAP"));
        const QStringList before = folderState(world);
        // The save writes level.dat and removes the map; the game rewrites
        // its region file in the same size and adds a file.
        QVERIFY(vxltest::writeFile(world + "/level.dat", "LEVEL, saved"));
        QVERIFY(QFile::remove(world + "/data/map.dat"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "REGIOn"));
        QVERIFY(vxltest::writeFile(world + "/data/new.dat", "NEW"));
        const QSet<QString> taken(written.cbegin(), written.cend());
        QCOMPARE(changedSince(withWritten(before, world, taken), world), changed);
    }

    void verifyFindsWhatDiffers_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("file shorter") << "shorten" << "WARNING-File r.0.0.mca differs in size";
        QTest::newRow("hidden file missing") << "drop-hidden" << "WARNING-File .hidden does not exist";
        QTest::newRow("linked file left a link") << "link-kept" << "WARNING-File file-link does not exist";
        QTest::newRow("linked file shorter") << "link-shorter" << "WARNING-File file-link differs in size";
        QTest::newRow("file made a link") << "file-to-link" << "WARNING-File r.0.0.mca does not exist";
    }

    void verifyFindsWhatDiffers()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        const QString root = vxltest::makeTempDir();
        const QString src = root + "/src";
        QVERIFY(vxltest::writeFile(src + "/region/r.0.0.mca", "REGION"));
        QVERIFY(vxltest::writeFile(src + "/.hidden", "H"));
        QVERIFY(QFile::link("region/r.0.0.mca", src + "/file-link"));
        const QString dst = root + "/dst";
        QVERIFY(copyDirectory(src, dst));
        QVERIFY(verifyDirectoryCopy(src, dst));

        if (change == "shorten") {
            QVERIFY(vxltest::writeFile(dst + "/region/r.0.0.mca", "REGIO"));
        } else if (change == "drop-hidden") {
            QVERIFY(QFile::remove(dst + "/.hidden"));
        } else if (change == "link-kept") {
            QVERIFY(QFile::remove(dst + "/file-link"));
            QVERIFY(QFile::link("region/r.0.0.mca", dst + "/file-link"));
        } else if (change == "link-shorter") {
            QVERIFY(vxltest::writeFile(dst + "/file-link", "REG"));
        } else {
            QVERIFY(QFile::remove(dst + "/region/r.0.0.mca"));
            QVERIFY(QFile::link(src + "/region/r.0.0.mca", dst + "/region/r.0.0.mca"));
        }
        vxltest::LogCapture log;
        QVERIFY(!verifyDirectoryCopy(src, dst));
        QCOMPARE(log.lines(), QStringList{line});
    }

    void entriesFoundWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // relative to the folder; empty: nothing
        QTest::newRow("exact") << "MyExt" << "MyExt";
        QTest::newRow("lower case") << "myext" << "MyExt";
        QTest::newRow("file") << "MAIN.LUA" << "main.lua";
        QTest::newRow("exact spelling wins") << "Twin" << "Twin";
        QTest::newRow("first in name order") << "TWIN" << "TWin";
        QTest::newRow("missing") << "other" << "";
        QTest::newRow("dot dot") << ".." << "";
        QTest::newRow("dot") << "." << "";
        QTest::newRow("path") << "MyExt/x" << "";
        QTest::newRow("backslash") << "a\\b" << "";
        QTest::newRow("empty") << "" << "";
    }

    void entriesFoundWithoutRegardToCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const QString dir = vxltest::makeTempDir("case");
        QVERIFY(QDir().mkpath(dir + "/MyExt/x"));
        QVERIFY(QDir().mkpath(dir + "/TWin"));
        QVERIFY(QDir().mkpath(dir + "/Twin"));
        QVERIFY(QDir().mkpath(dir + "/twin"));
        QVERIFY(vxltest::writeFile(dir + "/main.lua", "x"));
        QVERIFY(vxltest::writeFile(dir + "/a\\b", "x"));
        QCOMPARE(findEntryIgnoringCase(dir, name), found.isEmpty() ? QString() : dir + "/" + found);
        // No folder is no folder, never the current one.
        QCOMPARE(findEntryIgnoringCase(QString(), name), QString());
    }

    void cacheServesRangesAndSkipsLargeFiles()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/small.bin", QByteArray(500, 's')));
        QVERIFY(vxltest::writeFile(dir + "/big.bin", QByteArray(5000, 'b')));
        FileCache cache(dir, 1000);

        QCOMPARE(cache.read("small.bin", 10, 5), QByteArray(5, 's'));
        QCOMPARE(cache.read("big.bin", 4990, 100), QByteArray(10, 'b'));

        // Change both on disk: the small file is served from the cache, the
        // big one was never cached and reads afresh.
        QVERIFY(vxltest::writeFile(dir + "/small.bin", QByteArray(500, 'S')));
        QVERIFY(vxltest::writeFile(dir + "/big.bin", QByteArray(5000, 'B')));
        QCOMPARE(cache.read("small.bin", 0, 2), QByteArray("ss"));
        QCOMPARE(cache.read("big.bin", 0, 2), QByteArray("BB"));
        cache.clear();
        QCOMPARE(cache.read("small.bin", 0, 2), QByteArray("SS"));

        QVERIFY(cache.read("missing.bin", 0, 10).isEmpty());
        QVERIFY(cache.read("small.bin", 600, 10).isEmpty());

        // A missing file is remembered like a cached one: made on disk
        // behind the cache's back it reads as missing until the cache is
        // cleared; one that an edit makes reads at once.
        QVERIFY(vxltest::writeFile(dir + "/missing.bin", "late"));
        QVERIFY(cache.read("missing.bin", 0, 10).isEmpty());
        cache.clear();
        QCOMPARE(cache.read("missing.bin", 0, 10), QByteArray("late"));
        QVERIFY(cache.read("made.bin", 0, 1).isEmpty());
        QByteArray* made = cache.edit("made.bin", true);
        QVERIFY(made);
        made->append("x");
        QCOMPARE(cache.read("made.bin", 0, 1), QByteArray("x"));
    }

    // Files dropped from the cache lend their memory to the next file read:
    // what comes back must be that file's bytes alone, never a remnant of
    // the file that held the buffer before, and never change afterwards.
    void droppedFilesLendTheirBuffers()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/a.bin", QByteArray(400, 'a')));
        QVERIFY(vxltest::writeFile(dir + "/b.bin", QByteArray(400, 'b')));
        QVERIFY(vxltest::writeFile(dir + "/c.bin", QByteArray(400, 'c')));
        QVERIFY(vxltest::writeFile(dir + "/d.bin", QByteArray(250, 'd') + "END"));
        QVERIFY(vxltest::writeFile(dir + "/e.bin", QByteArray(30, 'e')));
        FileCache cache(dir, 1000);

        const QByteArray fromA = cache.read("a.bin", 0, 400);
        QCOMPARE(cache.read("b.bin", 0, 1), QByteArray("b"));
        QCOMPARE(cache.read("c.bin", 399, 10), QByteArray("c")); // a.bin is dropped
        // d.bin fills a.bin's buffer: it ends where d.bin ends.
        QCOMPARE(cache.read("d.bin", 250, 100), QByteArray("END"));
        QCOMPARE(cache.read("d.bin", 0, 300), QByteArray(250, 'd') + "END");
        QVERIFY(cache.read("d.bin", 253, 10).isEmpty());
        QCOMPARE(fromA, QByteArray(400, 'a'));

        // A small file after more drops, and a file grown on disk since.
        QCOMPARE(cache.read("e.bin", 0, 100), QByteArray(30, 'e'));
        QVERIFY(vxltest::writeFile(dir + "/a.bin", QByteArray(600, 'A')));
        QCOMPARE(cache.read("a.bin", 590, 100), QByteArray(10, 'A'));
        QCOMPARE(cache.read("e.bin", 0, 100), QByteArray(30, 'e'));
        cache.clear();
        QCOMPARE(cache.read("b.bin", 398, 5), QByteArray(2, 'b'));
    }

    // Region-sized files take the other way into memory: a new buffer of
    // several megabytes is advised and mapped in whole before the read, and
    // a dropped file's buffer serves the next one. Patterned bytes, so that
    // a page left out, zeroed or shifted shows.
    void megabyteFilesReadWhole()
    {
        auto pattern = [](int size, quint32 seed) {
            QByteArray bytes(size, Qt::Uninitialized);
            quint32 x = seed;
            for (int i = 0; i < size; ++i) {
                x = x * 1664525u + 1013904223u;
                bytes[i] = char(x >> 24);
            }
            return bytes;
        };
        const QString dir = vxltest::makeTempDir();
        const QByteArray one = pattern(6 * 1024 * 1024 + 123, 1);
        const QByteArray two = pattern(5 * 1024 * 1024 + 7, 2); // fits the first one's buffer
        QVERIFY(vxltest::writeFile(dir + "/one.mca", one));
        QVERIFY(vxltest::writeFile(dir + "/two.mca", two));
        FileCache cache(dir, 7 * 1024 * 1024); // one of them at a time

        QCOMPARE(cache.read("one.mca", 0, quint32(one.size())), one);
        QCOMPARE(cache.read("two.mca", 0, quint32(two.size())), two);
        QCOMPARE(cache.read("two.mca", 4096 * 300 + 11, 70000), two.mid(4096 * 300 + 11, 70000));
        QCOMPARE(cache.read("two.mca", quint32(two.size()) - 5, 100), two.right(5));
        QCOMPARE(cache.read("one.mca", 2 * 1024 * 1024 - 3, 9), one.mid(2 * 1024 * 1024 - 3, 9));
        QCOMPARE(readWholeFile(dir + "/one.mca"), one);
    }

    // A full cache drops the files used least recently before it reads the
    // next, into the buffer of one of them, and serves what it holds
    // (changes on disk do not show until a file is dropped). The next file
    // is shorter than the dropped one: none of the dropped file's bytes may
    // show past its end.
    void fullCacheDropsLeastRecentFirst()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/a.mca", QByteArray(300, 'a') + "AAAA"));
        QVERIFY(vxltest::writeFile(dir + "/b.mca", QByteArray(300, 'b') + "BBBB"));
        QVERIFY(vxltest::writeFile(dir + "/c.mca", QByteArray(200, 'c') + "C"));
        FileCache cache(dir, 700); // a.mca and b.mca, or either with c.mca

        QCOMPARE(cache.read("a.mca", 300, 10), QByteArray("AAAA"));
        QCOMPARE(cache.read("b.mca", 300, 10), QByteArray("BBBB"));
        QVERIFY(vxltest::writeFile(dir + "/a.mca", QByteArray(300, 'a') + "NEWA"));
        QVERIFY(vxltest::writeFile(dir + "/b.mca", QByteArray(300, 'b') + "NEWB"));
        QCOMPARE(cache.read("a.mca", 300, 10), QByteArray("AAAA")); // held; b.mca is now the least recent

        // c.mca drops b.mca and takes its buffer.
        QCOMPARE(cache.read("c.mca", 198, 10), QByteArray("ccC"));
        QVERIFY(cache.read("c.mca", 201, 10).isEmpty());
        QCOMPARE(cache.read("c.mca", 0, 1000), QByteArray(200, 'c') + "C");
        QCOMPARE(cache.read("a.mca", 300, 10), QByteArray("AAAA"));
        QCOMPARE(cache.read("b.mca", 300, 10), QByteArray("NEWB")); // read afresh, dropping c.mca
        QCOMPARE(cache.read("a.mca", 300, 10), QByteArray("AAAA"));
        QCOMPARE(cache.read("c.mca", 200, 10), QByteArray("C")); // b.mca goes now

        // Missing files and reads past the end give nothing.
        QVERIFY(cache.read("missing.mca", 0, 10).isEmpty());
        QVERIFY(cache.read("a.mca", 400, 10).isEmpty());
        cache.clear();
        QCOMPARE(cache.read("a.mca", 300, 10), QByteArray("NEWA"));
    }

    void editFlushesBeforeReadsAndOtherEdits()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/one.bin", "1111"));
        QVERIFY(vxltest::writeFile(dir + "/two.bin", "2222"));
        FileCache cache(dir, 1000);
        QCOMPARE(cache.read("one.bin", 0, 4), QByteArray("1111"));

        QByteArray* one = cache.edit("one.bin", false);
        QVERIFY(one);
        QCOMPARE(*one, QByteArray("1111"));
        one->replace(0, 1, "X");
        QCOMPARE(cache.edit("one.bin", false), one); // same file stays open
        QCOMPARE(cache.read("one.bin", 0, 4), QByteArray("X111"));
        QCOMPARE(readWholeFile(dir + "/one.bin"), QByteArray("X111"));

        one = cache.edit("one.bin", false);
        one->append("Y");
        QByteArray* two = cache.edit("two.bin", false);
        QVERIFY(two);
        QCOMPARE(readWholeFile(dir + "/one.bin"), QByteArray("X111Y")); // written back first
        two->append("Z");
        QVERIFY(cache.flush());
        QCOMPARE(readWholeFile(dir + "/two.bin"), QByteArray("2222Z"));
        QVERIFY(cache.openPath().isEmpty());
    }

    void editOfMissingFile()
    {
        const QString dir = vxltest::makeTempDir();
        FileCache cache(dir, 1000);
        QVERIFY(!cache.edit("region/r.0.0.mca", false));
        QVERIFY(cache.openPath().isEmpty());
        QVERIFY(cache.flush());
        QVERIFY(!QFile::exists(dir + "/region/r.0.0.mca")); // nothing recorded, nothing made

        QByteArray* data = cache.edit("region/r.0.0.mca", true);
        QVERIFY(data);
        QVERIFY(data->isEmpty());
        QVERIFY(QFile::exists(dir + "/region/r.0.0.mca"));
        data->append("new");
        QVERIFY(cache.flush());
        QCOMPARE(readWholeFile(dir + "/region/r.0.0.mca"), QByteArray("new"));
    }

    // An edit fills the buffer that the edit before it (or a dropped cached
    // file) left behind: none of the earlier file's bytes may show through,
    // whether the next file is new, shorter or empty, and the file before
    // stays as it was written.
    void editsAfterLargerOnesHoldOnlyTheirOwnBytes_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("added");
        QTest::newRow("new file") << false << QByteArray() << QByteArray("new");
        QTest::newRow("shorter file") << true << QByteArray("short") << QByteArray("+");
        QTest::newRow("empty file") << true << QByteArray() << QByteArray("x");
        QTest::newRow("new file left empty") << false << QByteArray() << QByteArray();
    }

    void editsAfterLargerOnesHoldOnlyTheirOwnBytes()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, added);
        const QString dir = vxltest::makeTempDir();
        const QByteArray large = QByteArray(3 * 1024 * 1024, 'L') + "tail";
        QVERIFY(vxltest::writeFile(dir + "/large.bin", large));
        if (exists)
            QVERIFY(vxltest::writeFile(dir + "/next.bin", before));
        FileCache cache(dir, 1000);

        QByteArray* first = cache.edit("large.bin", false);
        QVERIFY(first);
        QCOMPARE(*first, large);
        first->append("!");
        QVERIFY(cache.flush());

        QByteArray* next = cache.edit("next.bin", !exists);
        QVERIFY(next);
        QCOMPARE(*next, before);
        next->append(added);
        QCOMPARE(cache.read("next.bin", 0, 100), before + added); // written back first
        QCOMPARE(readWholeFile(dir + "/next.bin"), before + added);
        QCOMPARE(readWholeFile(dir + "/large.bin"), large + "!");

        // And once more the other way: the large file again, whole.
        QByteArray* again = cache.edit("large.bin", false);
        QVERIFY(again);
        QCOMPARE(*again, large + "!");
    }

    void workingDirectoryIsMadeInOrder()
    {
        const QString root = vxltest::makeTempDir("wd") + "/nested/working";
        AppSettings::instance()->setValue("paths/workingDir", root);
        instanceIndex = 1;
        // Left over from an earlier run: this instance's pruner folder and the
        // other instance's editor folder.
        QVERIFY(vxltest::writeFile(root + "/PRUNER/workspaces/1/stale.bin", "old"));
        QVERIFY(vxltest::writeFile(root + "/EDITOR/workspaces/0/keep.bin", "other"));

        setupWorkingDirectory();
        for (const char* folder : {"APP", "APP/extensions", "APP/resource_packs", "EDITOR/workspaces/1",
                                   "CONVERTER/workspaces/1", "PRUNER/workspaces/1"})
            QVERIFY2(QDir(root + "/" + folder).exists(), folder);
        QVERIFY(!QFile::exists(root + "/PRUNER/workspaces/1/stale.bin"));
        QVERIFY(QFile::exists(root + "/EDITOR/workspaces/0/keep.bin"));
        QVERIFY(!QDir(root + "/CONVERTER/workspaces/0").exists());
        instanceIndex = 0;
    }

    void workingDirectoryThatCannotBeMade()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/file", "x"));
        AppSettings::instance()->setValue("paths/workingDir", dir + "/file/working");
        vxltest::LogCapture log;
        setupWorkingDirectory();
        QVERIFY(log.lines().contains("ERROR-Cannot create working directory."));
        QCOMPARE(readWholeFile(dir + "/file"), QByteArray("x"));
    }
};

VXL_TEST_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
