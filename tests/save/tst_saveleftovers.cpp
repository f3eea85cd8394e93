#include "services/appsettings.h"
#include "save/replacefolder.h"
#include "save/stagedwrites.h"
#include "save/wholefile.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "services/workingdirectory.h"
#include "save/worldlock.h"
#include "services/ziputils.h"
#include "savesteps.h"
#include "testsupport.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The journal of an in-place save of `world` cut short, as the program
// writes it: each line "<temporary>\t<target>[\t<before>[\t<second>[\t<staged>]]]",
// relative to the world (a folder), becomes a "rename" entry relative to
// the folder that holds it; what a line lacks is "-" for the second name,
// else empty (not recorded).
bool writeRenames(const QString& world, const QStringList& lines)
{
    const QString name = QFileInfo(world).fileName();
    QByteArray text = "VXLjournal 1\n";
    for (const QString& line : lines) {
        QStringList fields = line.split('\t');
        while (fields.size() < 5)
            fields << (fields.size() == 3 ? "-" : "");
        for (int i : {0, 1, 3}) {
            if (fields.at(i) != "-")
                fields[i] = name + "/" + fields.at(i);
        }
        text += "rename\t" + fields.join('\t').toUtf8() + "\n";
    }
    return vxltest::writeFile(SaveJournal::path(world), text);
}

void makeWorld(const QString& folder, const QByteArray& level)
{
    QVERIFY(vxltest::writeFile(folder + "/level.dat", level));
    QVERIFY(vxltest::writeFile(folder + "/region/r.0.0.mca", QByteArray(8192, 'r')));
}

// vxltest::folderTree in pythonTree's lines (a file of several lines gives
// one a line), for trees the test made itself: what the code under test
// leaves is read by python and compared with them.
QStringList treeHere(const QString& folder)
{
    return vxltest::folderTree(folder).join('\n').split('\n', Qt::SkipEmptyParts);
}

// Records `paths` (which exist) in the journal of `world` as what a save cut
// short made: a file by what it holds, a copy by the id in it, any other
// folder by the id in its hidden name.
void madeByACutSave(const QString& world, const QStringList& paths)
{
    for (const QString& path : paths) {
        QString identity = SaveJournal::nameIdentity();
        if (QFileInfo(path).isFile())
            identity = SaveJournal::fileState(path);
        else if (QFileInfo::exists(path + "/.VXLcopy"))
            identity = SaveJournal::copyIdentity(QString::fromLatin1(readWholeFile(path + "/.VXLcopy")).trimmed());
        QVERIFY(SaveJournal::addMade(world, path, identity));
    }
}

// The mode bits of a path as python3's os.stat sees them.
QString modeOf(const QString& path)
{
    return QString::fromUtf8(
        vxltest::runPython("import os,sys; print(oct(os.stat(sys.argv[1]).st_mode & 0o7777))", {path}).trimmed());
}

} // namespace

// Arguments: world. Holds the world's lock, says "held", and lets go when
// its standard input closes.
VXL_TEST_CHILD(holdWorldLock)
{
    WorldLock lock(args.at(0));
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(lock.held() ? "held\n" : "not held\n");
    out.flush();
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    in.readAll();
    return 0;
}

// Arguments: operation, world. "stage": writes "<world>/level.dat" through
// a staged save of the world; "write": through writeWholeFile with the
// world's lock; "tidy": tidies the world. Prints "ok" or why not.
VXL_TEST_CHILD(saveUnderLock)
{
    const QString world = args.at(1);
    const QByteArray text = "saved by " + QByteArray::number(::geteuid());
    QString outcome;
    if (args.at(0) == "stage") {
        StagedWrites stage(world);
        if (!stage.write(world + "/level.dat", text) || !stage.commit())
            outcome = stage.error();
    } else if (args.at(0) == "write") {
        if (!writeWholeFile(world + "/level.dat", text, world))
            outcome = "not written";
    } else {
        outcome = SaveLeftovers::tidy(world).refusal;
    }
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(outcome.isEmpty() ? "ok\n" : outcome.toUtf8() + "\n");
    return outcome.isEmpty() ? 0 : 1;
}

namespace {

// Runs saveUnderLock with `environment`, as `user` when given (from its
// copy of this program); its line of output.
QString runSaveUnderLock(const QString& operation, const QString& world, const QProcessEnvironment& environment,
                         const vxltest::OtherUser* user = nullptr)
{
    const QStringList args {operation, world};
    std::unique_ptr<QProcess> process;
    if (user) {
        process.reset(user->startChild("saveUnderLock", args, environment));
    } else {
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), QStringList {"--vxl-child", "saveUnderLock"} + args);
    }
    if (!process->waitForFinished(60000))
        return "did not finish";
    const QString out = QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    // A child that could not run says why on its error channel.
    return out.isEmpty() ? QString::fromUtf8(process->readAllStandardError()).trimmed() : out;
}

// A folder every user may use, outside this test's private home.
QString sharedFolder(QTemporaryDir& dir)
{
    if (!dir.isValid())
        return QString();
    ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
    return dir.path();
}

} // namespace

class TestSaveLeftovers : public QObject
{
    Q_OBJECT
private slots:
    void tidy_data()
    {
        QTest::addColumn<QString>("leftover");
        QTest::addColumn<QString>("outcome"); // removed, complete, unfinished, unknown, untouched
        QTest::newRow("copy being made") << "part" << "removed";
        // Complete only once its verified listing is in the journal: a world
        // file or a database in it proves nothing.
        QTest::newRow("copy being made that holds a world") << "part world" << "removed";
        QTest::newRow("Bedrock copy cut in its database") << "part db" << "removed";
        // It carries its id from its first moment, beside the world.
        QTest::newRow("copy being made, journal lost") << "part lost" << "removed";
        QTest::newRow("copy being made, journal damaged") << "part damaged" << "removed";
        // What the program's record does not list stays, whatever its name.
        QTest::newRow("user's folder named as a copy being made") << "part by the user" << "untouched";
        QTest::newRow("copy being made, swapped for the user's folder") << "part swapped" << "untouched";
        QTest::newRow("old world being removed, its world files gone") << "del" << "removed";
        QTest::newRow("old world being removed, unrecorded") << "del by the user" << "unknown";
        QTest::newRow("old world being removed, still a world") << "del world" << "complete";
        QTest::newRow("old world being removed, its database left") << "del db" << "removed";
        QTest::newRow("old world moved aside") << "old" << "complete";
        QTest::newRow("old world moved aside, same as the world") << "old same" << "complete";
        QTest::newRow("marked copy") << "marked" << "unfinished";
        // A copy the program named is the user's to remove, whatever it
        // holds: the same as the world, or changed since.
        QTest::newRow("marked copy, same as the world") << "marked same" << "unfinished";
        QTest::newRow("marked copy that lost a file") << "marked short" << "complete";
        QTest::newRow("marked copy whose id is another's") << "marked other" << "unknown";
        QTest::newRow("backup without a mark") << "unmarked" << "unknown";
        QTest::newRow("backup without a mark, same as the world") << "unmarked same" << "unknown";
        QTest::newRow("archive being packed") << "archive part" << "removed";
        QTest::newRow("file of an unfinished in-place save") << "staged" << "removed";
        // Known by its bytes, never by an inode number: a file the user
        // made at the hidden name since (which may reuse the inode) is the
        // user's; the same bytes on a new inode (a drive mounted again) are
        // still the program's.
        QTest::newRow("user's file re-created at a staged name") << "staged re-created" << "untouched";
        QTest::newRow("staged file, same bytes on a new inode") << "staged rewritten" << "removed";
        QTest::newRow("user's file with a part name in the world") << "staged by the user" << "untouched";
        QTest::newRow("user's notes with a part name beside") << "notes" << "untouched";
        // Known by its name alone, a thing has one of the program's hidden names.
        QTest::newRow("user's folder a name entry names") << "named" << "untouched";
    }

    // Only what a save that is gone recorded as made, and is still what it
    // made, goes (never an old world that still holds a world); every other
    // copy stays and is listed, and a name of the program's form alone
    // removes nothing.
    void tidy()
    {
        QFETCH(QString, leftover);
        QFETCH(QString, outcome);
        const QString root = vxltest::makeTempDir("tidy");
        const QString world = root + "/My World";
        makeWorld(world, "NEW");
        const QByteArray other = leftover.contains("same") ? QByteArray("NEW") : QByteArray("OLD");
        QString path;
        QStringList made; // what a save cut short recorded as made
        if (leftover.startsWith("part")) {
            path = root + "/.My World.part-0a1b2c3d4e5f";
            QVERIFY(vxltest::writeFile(path + "/region/r.0.0.mca", "HALF"));
            if (leftover == "part world") {
                QVERIFY(vxltest::writeFile(path + "/level.dat", "SAVED"));
                QVERIFY(vxltest::writeFile(path + "/.VXLcopy", "0a1b2c3d4e5f0a1b2c3d4e5f0a1b2c3d"));
            }
            if (leftover == "part db" || leftover == "part lost" || leftover == "part damaged") {
                // As a copy of a Bedrock world killed at its fourth file.
                QVERIFY(QFile::remove(path + "/region/r.0.0.mca") && QDir(path).rmdir("region"));
                QVERIFY(vxltest::writeFile(path + "/.VXLcopy", "0a1b2c3d4e5f0a1b2c3d4e5f0a1b2c3d"));
                QVERIFY(vxltest::writeFile(path + "/db/000004.log", "half a log"));
                QVERIFY(vxltest::writeFile(path + "/levelname.txt", "My World"));
                QVERIFY(vxltest::writeFile(path + "/world_icon.jpeg", "icon"));
            }
            if (leftover == "part" || leftover == "part world" || leftover == "part db")
                made << path;
            if (leftover == "part damaged")
                QVERIFY(vxltest::writeFile(SaveJournal::path(world), "VXLjour"));
            if (leftover == "part swapped") {
                // The program's copy (which carries its id from its first
                // moment) taken away, the user's folder of the same name put
                // there.
                QVERIFY(vxltest::writeFile(path + "/.VXLcopy", "0a1b2c3d4e5f0a1b2c3d4e5f0a1b2c3d"));
                madeByACutSave(world, {path});
                QVERIFY(QDir().rename(path, root + "/elsewhere"));
                makeWorld(path, "USER");
            }
        } else if (leftover.startsWith("del")) {
            path = root + "/.My World.del-0123456789ab";
            QVERIFY(vxltest::writeFile(path + "/region/r.0.0.mca", "x"));
            if (leftover == "del world")
                QVERIFY(vxltest::writeFile(path + "/level.dat", "OLD"));
            if (leftover == "del db") {
                QVERIFY(vxltest::writeFile(path + "/db/CURRENT", "MANIFEST-000002"));
                QVERIFY(vxltest::writeFile(path + "/level.dat_old", "OLD"));
            }
            if (leftover != "del by the user")
                made << path;
        } else if (leftover.startsWith("old")) {
            path = root + "/.My World.old-0123456789ab";
            makeWorld(path, other);
        } else if (leftover.startsWith("marked")) {
            path = root + "/My World_VXLbackup2";
            makeWorld(path, other);
            QVERIFY(SaveLeftovers::markComplete(path));
            if (leftover == "marked short")
                QVERIFY(QFile::remove(path + "/region/r.0.0.mca"));
            if (leftover == "marked other")
                QVERIFY(vxltest::writeFile(path + "/.VXLcopy", "0123456789abcdef0123456789abcdef"));
            if (leftover == "marked same")
                QVERIFY(QFile::copy(path + "/.VXLcopy", world + "/.VXLcopy"));
        } else if (leftover.startsWith("unmarked")) {
            path = root + "/My World_VXLbackup";
            makeWorld(path, other);
        } else if (leftover == "archive part") {
            QVERIFY(vxltest::writeFile(root + "/w.mcworld", "PK"));
            path = root + "/.w.mcworld.part-0a1b2c3d4e5f";
            QVERIFY(vxltest::writeFile(path, "P"));
            made << path;
        } else if (leftover.startsWith("staged")) {
            path = world + "/region/.r.0.0.mca.part-0a1b2c3d4e5f";
            QVERIFY(vxltest::writeFile(path, "half a region"));
            if (leftover == "staged")
                made << path;
            if (leftover != "staged by the user" && leftover != "staged") {
                QVERIFY(SaveJournal::addMade(world, path, SaveJournal::fileState(path)));
                QVERIFY(QFile::remove(path));
                QVERIFY(vxltest::writeFile(path, leftover == "staged rewritten" ? "half a region" : "the user's own"));
            }
        } else if (leftover == "notes") {
            path = root + "/.My World.part-mine";
            QVERIFY(vxltest::writeFile(path, "the user's notes"));
        } else if (leftover == "named") {
            path = root + "/My World notes";
            QVERIFY(vxltest::writeFile(path + "/todo.txt", "the user's notes"));
            QVERIFY(SaveJournal::add(world, {"made", {"My World notes", SaveJournal::nameIdentity()}}));
        }
        const QString subject = leftover == "archive part" ? root + "/w.mcworld" : world;
        madeByACutSave(subject, made);
        const QStringList worldBefore = treeHere(world);
        const QStringList leftoverBefore = QFileInfo(path).isDir() ? treeHere(path) : QStringList();

        const SaveLeftovers::Found found = SaveLeftovers::tidy(subject);
        const bool removed = outcome == "removed";
        QCOMPARE(QFileInfo::exists(path), !removed);
        QCOMPARE(found.removed, removed ? QStringList {path} : QStringList());
        QCOMPARE(found.complete, outcome == "complete" ? QStringList {path} : QStringList());
        QCOMPARE(found.unfinished, outcome == "unfinished" ? QStringList {path} : QStringList());
        QCOMPARE(found.unknown, outcome == "unknown" ? QStringList {path} : QStringList());
        if (!leftover.startsWith("staged") || outcome != "removed")
            QCOMPARE(vxltest::pythonTree(world), worldBefore);
        if (!removed && QFileInfo(path).isDir())
            QCOMPARE(vxltest::pythonTree(path), leftoverBefore);
        // No entry outlives its copy.
        for (const QString& copy : SaveLeftovers::markedCopies(world))
            QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
    }

    // With the world gone, every copy may be all that is left of it: none
    // is removed, and the complete ones are named.
    void worldMissingKeepsEverything()
    {
        const QString root = vxltest::makeTempDir("missing");
        const QString world = root + "/w";
        makeWorld(root + "/.w.old-00aa11bb22cc", "OLD");
        makeWorld(root + "/w_VXLbackup", "NEW");
        QVERIFY(SaveLeftovers::markComplete(root + "/w_VXLbackup"));
        QVERIFY(vxltest::writeFile(root + "/.w.part-0f0f0f0f0f0f/region/r.0.0.mca", "HALF"));
        QStringList before = treeHere(root);
        madeByACutSave(world, {root + "/.w.part-0f0f0f0f0f0f"});
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        // Only the copy being made goes: without its world files (copied
        // last) it is never more than a part of the working copy.
        before.removeAll(".w.part-0f0f0f0f0f0f/");
        before.removeAll(".w.part-0f0f0f0f0f0f/region/");
        before.removeAll(".w.part-0f0f0f0f0f0f/region/r.0.0.mca=HALF");
        QCOMPARE(vxltest::pythonTree(root), before);
        QCOMPARE(found.removed, QStringList {root + "/.w.part-0f0f0f0f0f0f"});
        QCOMPARE(found.complete, QStringList {root + "/.w.old-00aa11bb22cc"});
        QCOMPARE(found.unfinished, QStringList {root + "/w_VXLbackup"});
    }

    // The user hears of a complete older copy once per world, not at every
    // open and save.
    void tellsOnce()
    {
        const QString root = vxltest::makeTempDir("tell");
        makeWorld(root + "/w", "NEW");
        makeWorld(root + "/.w.old-00aa11bb22cc", "OLD");
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        SaveLeftovers::tidyAndTell(root + "/w");
        SaveLeftovers::tidyAndTell(root + "/w");
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().first().toString().contains(root + "/.w.old-00aa11bb22cc"),
                 qPrintable(notes.first().first().toString()));
    }

    // Staged writes: nothing changes until commit; reads see the pending
    // bytes; a second write of a file reuses its temporary; the mode of the
    // replaced file stays; without commit everything goes.
    void stagedWrites()
    {
        const QString root = vxltest::makeTempDir("stage");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "old a"));
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QCOMPARE(::chmod(QFile::encodeName(world + "/a.dat").constData(), 0640), 0);
        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/a.dat", "new a, first"));
            QVERIFY(stage.write(world + "/a.dat", "new a"));
            QVERIFY(stage.write(world + "/b.dat", "new b"));
            QCOMPARE(readWholeFile(stage.pathFor(world + "/a.dat")), QByteArray("new a"));
            QCOMPARE(readFileRange(stage.pathFor(world + "/b.dat"), 4, 1), QByteArray("b"));
            QCOMPARE(stage.files().size(), 2);
            // A file with nothing pending reads as itself.
            QCOMPARE(stage.pathFor(world + "/c.dat"), world + "/c.dat");
            // On disk, under their names, still the old ones.
            for (const char* name : {"/a.dat", "/b.dat"}) {
                QFile file(world + name);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY(file.readAll().startsWith("old"));
            }
            QVERIFY(stage.commit());
        }
        QCOMPARE(vxltest::folderTree(world), QStringList({"a.dat=new a", "b.dat=new b"}));
        QCOMPARE(modeOf(world + "/a.dat"), QString("0o640"));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/a.dat", "dropped"));
        }
        QCOMPARE(vxltest::folderTree(world), QStringList({"a.dat=new a", "b.dat=new b"}));
    }

    // A journal left by a commit cut short is finished by the next tidy:
    // the files not yet renamed take their names; a line that would leave
    // the world folder is ignored.
    void journalIsFinished()
    {
        const QString root = vxltest::makeTempDir("journal");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "new a")); // renamed before the kill
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QVERIFY(vxltest::writeFile(world + "/.b.dat.part-Q1w2E3", "new b"));
        QVERIFY(vxltest::writeFile(root + "/outside", "keep"));
        QVERIFY(vxltest::writeFile(world + "/.c.part-Z9", "c"));
        const QStringList lines {".a.dat.part-A1b2C3\ta.dat", ".b.dat.part-Q1w2E3\tb.dat", ".c.part-Z9\t../outside"};
        QVERIFY(writeRenames(world, lines));
        madeByACutSave(world, {world + "/.c.part-Z9"});
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.finished, QStringList {world + "/b.dat"});
        QCOMPARE(vxltest::folderTree(world), QStringList({"a.dat=new a", "b.dat=new b"}));
        QCOMPARE(readWholeFile(root + "/outside"), QByteArray("keep"));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }

    // Commits `files` (path, new contents) over `world` with a folder put in
    // the third one's way after two renames, so that the commit stops there.
    // Without `links` (a file system without hard links) the first two
    // cannot be put back, and the journal stays for the next open.
    static void commitStoppedAtTheThird(const QString& world, const QList<QPair<QString, QByteArray>>& files, bool links,
                                        QString* error = nullptr, bool* changed = nullptr)
    {
        StagedWrites stage(world);
        for (const auto& file : files)
            QVERIFY(stage.write(file.first, file.second));
        int renames = 0;
        setKillPointHookForTesting([&renames, links](const char* step, const QString& target) {
            if (qstrcmp(step, "stage-link") == 0)
                return links ? 0 : EXDEV;
            if (qstrcmp(step, "stage-rename") == 0 && ++renames == 3)
                QDir().mkpath(target + "/inside");
            return 0;
        });
        const bool committed = stage.commit();
        setKillPointHookForTesting({});
        QVERIFY(!committed);
        if (error)
            *error = stage.error();
        if (changed)
            *changed = stage.changedWorld();
    }

    // Names may hold any byte but "/": a world and a file whose names hold a
    // tab, a line break or a backslash are written in the journal so that
    // each entry stays one line of its fields (python3 reads them), and the
    // next open finishes the save by those names.
    void journalKeepsAnyName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tab") << "my\tworld";
        QTest::newRow("line break") << "my\nworld";
        QTest::newRow("backslash before a letter") << "my\\tworld";
    }

    void journalKeepsAnyName()
    {
        QFETCH(QString, name);
        const QString root = vxltest::makeTempDir("anyname");
        const QString world = root + "/" + name;
        const QString odd = world + "/" + name + ".dat";
        QVERIFY(vxltest::writeFile(odd, "old odd"));
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        // No links to put the first two back by: the journal stays.
        commitStoppedAtTheThird(world, {{odd, "new odd"}, {world + "/b.dat", "new b"}, {world + "/c.dat", "new c"}}, false);
        if (QTest::currentTestFailed())
            return;
        const QString journal = SaveJournal::path(world);
        const QByteArray targets = vxltest::runPython(
            "import sys\n"
            "lines=open(sys.argv[1],encoding='utf-8').read().split('\\n')\n"
            "assert lines[0]=='VXLjournal 1' and lines[-1]=='', lines\n"
            "for l in lines[1:-1]:\n"
            "  f=l.split('\\t')\n"
            "  if f[0]=='rename':\n"
            "    assert len(f)==6, f\n"
            "    print(f[2].replace('\\\\\\\\','/').replace('\\\\t','T').replace('\\\\n','N'))\n",
            {journal});
        const QString shown = QString(name).replace("\\", "/").replace("\t", "T").replace("\n", "N");
        QCOMPARE(QString::fromUtf8(targets),
                 shown + "/" + shown + ".dat\n" + shown + "/b.dat\n" + shown + "/c.dat\n");

        QVERIFY(QDir(world + "/c.dat").removeRecursively());
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.finished, QStringList {world + "/c.dat"});
        QCOMPARE(readWholeFile(odd), QByteArray("new odd"));
        QCOMPARE(readWholeFile(world + "/b.dat"), QByteArray("new b"));
        QCOMPARE(readWholeFile(world + "/c.dat"), QByteArray("new c"));
        QCOMPARE(QDir(world).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
        QVERIFY(!QFileInfo::exists(journal));
    }

    // A target that stops being a file between its write and the commit
    // (a folder in its way) stops the commit before anything changes; a
    // write that fails (a full disk) does too, for every file of the stage.
    void stagedCommitsAllOrNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("folder in a rename's way") << "folder";
        QTest::newRow("full disk") << "full";
    }

    void stagedCommitsAllOrNothing()
    {
        QFETCH(QString, fault);
        vxltest::SmallDisk disk(256 * 1024);
        QString root;
        if (fault == "full") {
            if (!disk.valid())
                QSKIP("no tmpfs can be mounted here");
            root = disk.path();
        } else {
            root = vxltest::makeTempDir("allornothing");
        }
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "old a"));
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        const QStringList before = treeHere(world);
        QString error;
        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/a.dat", "new a"));
            if (fault == "folder") {
                QVERIFY(stage.write(world + "/c.dat", "new c"));
                QVERIFY(QDir().mkpath(world + "/c.dat/inside"));
            } else {
                QVERIFY(!stage.write(world + "/b.dat", QByteArray(1024 * 1024, 'b')));
            }
            QVERIFY(!stage.commit());
            error = stage.error();
        }
        QVERIFY2(error.contains(fault == "folder" ? "c.dat" : "b.dat"), qPrintable(error));
        if (fault == "full")
            QVERIFY2(error.contains("space", Qt::CaseInsensitive), qPrintable(error));
        QStringList after = vxltest::pythonTree(world);
        if (fault == "folder")
            after.removeAll("c.dat/"), after.removeAll("c.dat/inside/");
        QCOMPARE(after, before);
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }

    // A rename that fails after others were made (a folder in its way)
    // puts back those made, through the replaced files' second names: the
    // world is wholly old, with nothing of the save left in or beside it,
    // never a mix. On a file system without hard links a replaced file
    // cannot be put back: then nothing is, and the journal and the files
    // not yet renamed stay. The next open finishes the save when the world
    // is as the journal found it, and otherwise keeps the world and puts the
    // save's files aside. New files, which need no second name, are still
    // taken back at once.
    void stagedCommitCutShort_data()
    {
        QTest::addColumn<bool>("links");        // the file system has hard links
        QTest::addColumn<bool>("oldFiles");     // a.dat and b.dat were there before the save
        QTest::addColumn<bool>("obstacleGoes"); // the folder in c.dat's way is gone by the next open
        QTest::newRow("put back at once") << true << true << false;
        QTest::newRow("no links: finished at the next open") << false << true << true;
        QTest::newRow("no links, world changed: kept aside at the next open") << false << true << false;
        QTest::newRow("no links, only new files: undone at once") << false << false << false;
    }

    void stagedCommitCutShort()
    {
        QFETCH(bool, links);
        QFETCH(bool, oldFiles);
        QFETCH(bool, obstacleGoes);
        const QString root = vxltest::makeTempDir("cutshort");
        const QString world = root + "/w";
        QVERIFY(QDir().mkpath(world));
        if (oldFiles) {
            QVERIFY(vxltest::writeFile(world + "/a.dat", "old a"));
            QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        }
        QString error;
        bool changed = false;
        commitStoppedAtTheThird(world, {{world + "/a.dat", "new a"}, {world + "/b.dat", "new b"}, {world + "/c.dat", "new c"}},
                                links, &error, &changed);
        if (QTest::currentTestFailed())
            return;
        const QString journal = SaveJournal::path(world);
        QCOMPARE(changed, !links && oldFiles);
        if (links || !oldFiles) {
            QVERIFY2(error.contains("c.dat"), qPrintable(error));
            QCOMPARE(vxltest::pythonTree(world),
                     (oldFiles ? QStringList({"a.dat=old a", "b.dat=old b"}) : QStringList())
                         + QStringList({"c.dat/", "c.dat/inside/"}));
            QVERIFY(!QFileInfo::exists(journal));
            QCOMPARE(namesIn(root), QStringList {"w"});
            return;
        }
        QVERIFY2(error.contains("c.dat") && error.contains("finished when the world is opened again"),
                 qPrintable(error));
        QVERIFY(QFileInfo::exists(journal));
        // The journal as python3 reads it: its format line, then a rename
        // for each file, relative to the folder that holds the world, with
        // the second name of each old file and what the new file holds.
        const QByteArray read = vxltest::runPython(
            "import sys,hashlib\n"
            "lines=open(sys.argv[1]).read().split('\\n')\n"
            "assert lines[0]=='VXLjournal 1' and lines[-1]=='', lines\n"
            "for l in lines[1:-1]:\n"
            "  if l.startswith('made\\t'):\n"
            "    assert '.part-' in l.split('\\t')[1], l; continue\n"
            "  k,frm,to,before,second,staged=l.split('\\t')\n"
            "  assert k=='rename' and frm.startswith('w/.'+to[2:]+'.part-'), l\n"
            "  assert second=='-' and before==('-' if to=='w/c.dat' else '5 '+hashlib.sha256(b'old '+to[2:3].encode()).hexdigest()), l\n"
            "  new=b'new '+to[2:3].encode()\n"
            "  assert staged=='%d %s'%(len(new),hashlib.sha256(new).hexdigest()), l\n"
            "  print(to)\n",
            {journal});
        QCOMPARE(read, QByteArray("w/a.dat\nw/b.dat\nw/c.dat\n"));
        // a.dat and b.dat are new; c.dat's contents wait beside its name.
        QStringList tree = vxltest::pythonTree(world);
        QCOMPARE(tree.size(), 5);
        QVERIFY2(tree.at(0).startsWith(".c.dat.part-") && tree.at(0).endsWith("=new c"), qPrintable(tree.at(0)));
        QCOMPARE(tree.mid(1), QStringList({"a.dat=new a", "b.dat=new b", "c.dat/", "c.dat/inside/"}));

        if (obstacleGoes)
            QVERIFY(QDir(world + "/c.dat").removeRecursively());
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QVERIFY(!QFileInfo::exists(journal));
        if (obstacleGoes) {
            QCOMPARE(found.finished, QStringList {world + "/c.dat"});
            QCOMPARE(vxltest::pythonTree(world), QStringList({"a.dat=new a", "b.dat=new b", "c.dat=new c"}));
        } else {
            QCOMPARE(found.changed, QStringList {"c.dat"});
            QCOMPARE(found.keptAside, root + "/w_VXLunsaved");
            QCOMPARE(vxltest::pythonTree(world), QStringList({"a.dat=new a", "b.dat=new b", "c.dat/", "c.dat/inside/"}));
            QCOMPARE(vxltest::pythonTree(found.keptAside), QStringList {"c.dat=new c"});
        }
    }

    // A journal whose save was cut short after its first rename is finished
    // by the next tidy; the old contents' second names go with it.
    void journalWithSecondNamesIsFinished()
    {
        const QString root = vxltest::makeTempDir("secondnames");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "new a"));         // renamed before the kill
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-P1", "old a")); // its old contents
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QCOMPARE(::link(QFile::encodeName(world + "/b.dat").constData(),
                        QFile::encodeName(world + "/.b.dat.part-P2").constData()),
                 0);
        QVERIFY(vxltest::writeFile(world + "/.b.dat.part-T2", "new b"));
        const QString state = SaveLeftovers::targetState(world + "/b.dat");
        QVERIFY(writeRenames(world,
                                            {".a.dat.part-T1\ta.dat\t-\t.a.dat.part-P1",
                                             ".b.dat.part-T2\tb.dat\t" + state + "\t.b.dat.part-P2"}));
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.finished, QStringList {world + "/b.dat"});
        QCOMPARE(vxltest::pythonTree(world), QStringList({"a.dat=new a", "b.dat=new b"}));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }

    // A journal knows what each of its new files holds. One that is gone
    // (or damaged) is not taken for renamed: the save cannot be finished,
    // so what it renamed is put back through the second names (a file it
    // made is removed), the files still waiting go aside, and the page says
    // which file was lost.
    void lostStagedFileIsNotTakenForRenamed()
    {
        const QString root = vxltest::makeTempDir("lost");
        const QString world = root + "/w";
        // a.dat was renamed before the cut, with its old contents under a
        // second name; b.dat's new file is gone; c.dat's waits; d.dat was new
        // and renamed.
        QVERIFY(vxltest::writeFile(world + "/a.dat", "new a"));
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-P1", "old a"));
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QVERIFY(vxltest::writeFile(world + "/c.dat", "old c"));
        QVERIFY(vxltest::writeFile(world + "/.c.dat.part-T3", "new c"));
        QVERIFY(vxltest::writeFile(world + "/d.dat", "new d"));
        const QString stateB = SaveLeftovers::targetState(world + "/b.dat");
        const QString stateC = SaveLeftovers::targetState(world + "/c.dat");
        QVERIFY(stateB.startsWith("5 ") && stateB.size() == 2 + 64);
        QVERIFY(writeRenames(
            world,
            {".a.dat.part-T1\ta.dat\t" + SaveJournal::dataState("old a") + "\t.a.dat.part-P1\t"
                 + SaveJournal::dataState("new a"),
             ".b.dat.part-T2\tb.dat\t" + stateB + "\t-\t" + SaveJournal::dataState("new b"),
             ".c.dat.part-T3\tc.dat\t" + stateC + "\t-\t" + SaveJournal::dataState("new c"),
             ".d.dat.part-T4\td.dat\t-\t-\t" + SaveJournal::dataState("new d")}));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(world);
        QCOMPARE(found.lost, QStringList {"b.dat"});
        QVERIFY(found.finished.isEmpty());
        QCOMPARE(found.keptAside, root + "/w_VXLunsaved");
        QCOMPARE(vxltest::pythonTree(world), QStringList({"a.dat=old a", "b.dat=old b", "c.dat=old c"}));
        // Every file that save wrote, renamed in or waiting, is in the one
        // folder the page names.
        QCOMPARE(vxltest::pythonTree(found.keptAside), QStringList({"a.dat=new a", "c.dat=new c", "d.dat=new d"}));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(notes.size(), 1);
        const QString text = notes.at(0).first().toString();
        QVERIFY2(text.startsWith("ERROR-") && text.contains("b.dat") && text.contains("as it was before that save")
                     && text.contains(found.keptAside),
                 qPrintable(text));
    }

    // A journal records what files are by their bytes, not by inode numbers
    // (which FAT and exFAT drives give anew at every mount): a target copied
    // to a new inode with the same bytes is still the one recorded, and the
    // save is finished; a target whose bytes changed is not.
    void journalKnowsFilesByTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("rewritten"); // what b.dat holds after the cut, on a new inode
        QTest::addColumn<bool>("finished");
        QTest::newRow("same bytes, new inode") << QByteArray("old b") << true;
        QTest::newRow("same size, other bytes") << QByteArray("OLD B") << false;
    }
    void journalKnowsFilesByTheirBytes()
    {
        QFETCH(QByteArray, rewritten);
        QFETCH(bool, finished);
        const QString root = vxltest::makeTempDir("bytes");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QVERIFY(vxltest::writeFile(world + "/.b.dat.part-T2", "new b"));
        QVERIFY(writeRenames(world,
                                            {".b.dat.part-T2\tb.dat\t" + SaveLeftovers::targetState(world + "/b.dat")
                                             + "\t-\t" + SaveJournal::dataState("new b")}));
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(world + "/b.dat").constData(), &before), 0);
        QVERIFY(vxltest::writeFile(world + "/b.copy", rewritten));
        QVERIFY(QFile::remove(world + "/b.dat"));
        QVERIFY(QFile::rename(world + "/b.copy", world + "/b.dat"));
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(world + "/b.dat").constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino);
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.finished.size(), finished ? 1 : 0);
        QCOMPARE(vxltest::pythonTree(world), QStringList {"b.dat=" + QString::fromLatin1(finished ? "new b" : rewritten)});
        if (!finished)
            QCOMPARE(vxltest::pythonTree(found.keptAside), QStringList {"b.dat=new b"});
    }

    // A journal whose renames keep failing says so on the page, with the
    // file and the system's reason, and stays; a save of the world still
    // goes through: the unfinished save's files are kept aside first, and
    // the page names where.
    void unfinishableJournalDoesNotStopSaving_data()
    {
        QTest::addColumn<bool>("readOnly"); // the disk is read-only at the open; else the rename is refused
        QTest::newRow("rename refused") << false;
        QTest::newRow("read-only disk") << true;
    }
    void unfinishableJournalDoesNotStopSaving()
    {
        QFETCH(bool, readOnly);
        vxltest::SmallDisk disk(1024 * 1024);
        QString root;
        if (readOnly) {
            if (!disk.valid())
                QSKIP("no tmpfs can be mounted here");
            root = disk.path();
        } else {
            root = vxltest::makeTempDir("unfinishable");
        }
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "old a"));
        QVERIFY(vxltest::writeFile(world + "/b.dat", "old b"));
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-T1", "new a"));
        QVERIFY(writeRenames(world,
                                            {".a.dat.part-T1\ta.dat\t" + SaveLeftovers::targetState(world + "/a.dat")
                                             + "\t-\t" + SaveJournal::dataState("new a")}));
        if (readOnly)
            QVERIFY(disk.setReadOnly(true));
        else
            setKillPointHookForTesting(vxltest::failAt({"tidy-rename"}, EBUSY, "a.dat"));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(world);
        setKillPointHookForTesting({});
        if (readOnly)
            QVERIFY(disk.setReadOnly(false));
        QVERIFY(found.finished.isEmpty());
        QCOMPARE(notes.size(), 1);
        QString text = notes.at(0).first().toString();
        QVERIFY2(text.startsWith("ERROR-") && text.contains(world + "/a.dat")
                     && text.contains(readOnly ? "Read-only file system" : "Device or resource busy"),
                 qPrintable(text));
        QVERIFY(QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(readWholeFile(world + "/a.dat"), QByteArray("old a"));

        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/b.dat", "newer b"));
            QVERIFY2(stage.commit(), qPrintable(stage.error()));
        }
        QCOMPARE(notes.size(), 2);
        text = notes.at(1).first().toString();
        QVERIFY2(text.startsWith("ERROR-") && text.contains(root + "/w_VXLunsaved"), qPrintable(text));
        QCOMPARE(vxltest::pythonTree(world), QStringList({"a.dat=old a", "b.dat=newer b"}));
        QCOMPARE(vxltest::pythonTree(root + "/w_VXLunsaved"), QStringList {"a.dat=new a"});
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }

    void setAsideJournalPutsTheWorldBack_data()
    {
        QTest::addColumn<bool>("secondName"); // the renamed level.dat's old contents have a second name
        QTest::newRow("old level.dat under a second name") << true;
        QTest::newRow("no second name (no hard links)") << false;
    }

    // A save cut short after it renamed level.dat in, whose region file
    // cannot be renamed in after it: the next save sets its journal aside.
    // The world is then as it was before that save (level.dat put back
    // through its second name), every file that save wrote is in the one
    // folder the page names with what the world is, and the new save goes
    // through. Without a second name level.dat cannot be put back: the
    // page says that it holds what that save wrote.
    void setAsideJournalPutsTheWorldBack()
    {
        QFETCH(bool, secondName);
        const QString root = vxltest::makeTempDir("aside");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "new level")); // renamed in before the cut
        if (secondName)
            QVERIFY(vxltest::writeFile(world + "/.level.dat.part-P1", "old level"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "old region"));
        QVERIFY(vxltest::writeFile(world + "/region/.r.0.0.mca.part-T2", "new region"));
        QVERIFY(vxltest::writeFile(world + "/data/map.dat", "old map"));
        QVERIFY(writeRenames(
            world,
            {".level.dat.part-T1\tlevel.dat\t" + SaveJournal::dataState("old level") + "\t"
                 + (secondName ? ".level.dat.part-P1" : "-") + "\t" + SaveJournal::dataState("new level"),
             "region/.r.0.0.mca.part-T2\tregion/r.0.0.mca\t" + SaveLeftovers::targetState(world + "/region/r.0.0.mca")
                 + "\t-\t" + SaveJournal::dataState("new region")}));
        setKillPointHookForTesting(vxltest::failAt({"tidy-rename"}, EBUSY, ".mca"));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        SaveLeftovers::tidyAndTell(world);
        setKillPointHookForTesting({});
        QVERIFY(QFileInfo::exists(SaveJournal::path(world)));
        notes.clear();

        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/data/map.dat", "newer map"));
            QVERIFY2(stage.commit(), qPrintable(stage.error()));
        }
        const QString kept = root + "/w_VXLunsaved";
        QCOMPARE(vxltest::pythonTree(world),
                 QStringList({"data/", "data/map.dat=newer map", secondName ? "level.dat=old level" : "level.dat=new level",
                              "region/", "region/r.0.0.mca=old region"}));
        QCOMPARE(vxltest::pythonTree(kept), (secondName ? QStringList {"level.dat=new level"} : QStringList())
                                                + QStringList({"region/", "region/r.0.0.mca=new region"}));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(notes.size(), 1);
        const QString text = notes.at(0).first().toString();
        QVERIFY2(text.startsWith("ERROR-") && text.contains("The world is as it was before that save")
                     && text.contains(kept),
                 qPrintable(text));
        QCOMPARE(text.contains("level.dat, which could not be put back"), !secondName);
    }

    // Folders beside a PlayStation 3 save named as its copies ("<name>.new",
    // "<name>.old<n>") and files named as the system writer's temporary files
    // were ("<file>.<six letters>") are the user's: they stay, untouched. Only
    // the program's own temporary form goes, beside a save file that is there
    // or not (a save to a new name), and nothing at all while another
    // instance holds the world.
    void olderSavePathsLeftovers_data()
    {
        QTest::addColumn<QString>("world");    // ps3, ps3 missing, java, xbox file, xbox missing, wiiu folder
        QTest::addColumn<QString>("leftover"); // relative to the folder that holds the world
        QTest::addColumn<QString>("outcome");  // removed, untouched
        QTest::newRow("ps3 save's .old") << "ps3" << "BLUS-W.old" << "untouched";
        QTest::newRow("ps3 save's .old2, same as the save") << "ps3" << "BLUS-W.old2 same" << "untouched";
        QTest::newRow("ps3 save's .new") << "ps3" << "BLUS-W.new" << "untouched";
        QTest::newRow("ps3 save missing, its .new") << "ps3 missing" << "BLUS-W.new" << "untouched";
        QTest::newRow("ps3 save held by another instance") << "ps3 locked" << "BLUS-W.old same" << "untouched";
        QTest::newRow(".old beside a world that is no ps3 save") << "java" << "W.old" << "untouched";
        QTest::newRow("our temporary file beside an xbox save") << "xbox file" << ".SAVE.dat.part-0a1b2c3d4e5f"
                                                                << "removed";
        QTest::newRow("our temporary file of a new save") << "xbox missing" << ".SAVE.dat.part-0a1b2c3d4e5f"
                                                          << "removed";
        QTest::newRow("our temporary file in a wii u folder") << "wiiu folder" << "WIIU/.x.wii.part-Ab12Cd"
                                                              << "removed";
        QTest::newRow("system writer's name beside an xbox save") << "xbox file" << "SAVE.dat.qWeRtY" << "untouched";
        QTest::newRow("user's SAVE.dat.myCopy") << "xbox file" << "SAVE.dat.myCopy" << "untouched";
        QTest::newRow("user's level.dat.BackUp") << "java" << "W/level.dat.BackUp" << "untouched";
        QTest::newRow("user's region/r.0.0.mca.oldOne") << "java" << "W/region/r.0.0.mca.oldOne" << "untouched";
        QTest::newRow("user's copy, one case") << "xbox file" << "SAVE.dat.backup" << "untouched";
        QTest::newRow("user's file in a folder, one case") << "wiiu folder" << "WIIU/x.wii.BACKUP" << "untouched";
        QTest::newRow("temporary name of another save") << "xbox file" << ".OTHER.dat.part-0a1b2c3d4e5f"
                                                        << "untouched";
        QTest::newRow("user's file of our name form beside an xbox save") << "xbox file"
                                                                          << ".SAVE.dat.part-keep" << "untouched";
        QTest::newRow("user's level.dat.part-0 in a world") << "java" << "W/.level.dat.part-0" << "untouched";
    }

    void olderSavePathsLeftovers()
    {
        QFETCH(QString, world);
        QFETCH(QString, leftover);
        QFETCH(QString, outcome);
        const QString root = vxltest::makeTempDir("older");
        const bool same = leftover.endsWith(" same");
        const QString path = root + "/" + (same ? leftover.chopped(5) : leftover);
        const auto makePs3 = [](const QString& folder, const QByteArray& data) {
            QVERIFY(vxltest::writeFile(folder + "/PARAM.SFO", "PSF"));
            QVERIFY(vxltest::writeFile(folder + "/GAMEDATA", data));
        };
        QString subject;
        if (world.startsWith("ps3")) {
            subject = root + "/BLUS-W";
            if (world != "ps3 missing")
                makePs3(subject, "NEW SAVE");
            makePs3(path, same ? "NEW SAVE" : "OLD SAVE");
        } else if (world == "java") {
            subject = root + "/W";
            makeWorld(subject, "NEW");
            if (leftover == "W.old")
                makeWorld(path, "OLD");
            else
                QVERIFY(vxltest::writeFile(path, "half a region"));
        } else if (world.startsWith("xbox")) {
            subject = root + "/SAVE.dat";
            if (world == "xbox file")
                QVERIFY(vxltest::writeFile(subject, "XBOX SAVE"));
            QVERIFY(vxltest::writeFile(path, "HALF"));
        } else {
            subject = root + "/WIIU";
            QVERIFY(vxltest::writeFile(subject + "/x.wii", "WII U SAVE"));
            QVERIFY(vxltest::writeFile(path, "HALF"));
        }
        if (leftover.startsWith(".OTHER"))
            madeByACutSave(root + "/OTHER.dat", {path});
        QScopedPointer<QProcess> other;
        if (world == "ps3 locked") {
            other.reset(vxltest::startChild("holdWorldLock", {subject}));
            QVERIFY(other->waitForReadyRead(30000));
            QCOMPARE(other->readLine().trimmed(), QByteArray("held"));
        }
        // The other instance's lock file goes with its lock.
        QStringList before = treeHere(root);
        before.erase(std::remove_if(before.begin(), before.end(),
                                    [](const QString& line) { return line.contains(".VXLlock"); }),
                     before.end());
        // Our temporary files are those a save cut short recorded; its
        // journal goes once they have.
        if (outcome == "removed")
            madeByACutSave(subject, {path});

        const SaveLeftovers::Found found = SaveLeftovers::tidy(subject);
        if (other) {
            other->closeWriteChannel();
            QVERIFY(other->waitForFinished(30000));
            QVERIFY(found.busy);
        }
        QCOMPARE(found.removed, outcome == "removed" ? QStringList {path} : QStringList());
        QCOMPARE(found.complete, outcome == "complete" ? QStringList {path} : QStringList());
        QCOMPARE(found.unknown, outcome == "unknown" ? QStringList {path} : QStringList());
        QVERIFY(found.unfinished.isEmpty());
        // Read back by python: only the leftover went, and only when removed.
        QStringList expected = before;
        if (outcome == "removed") {
            const QString relative = QDir(root).relativeFilePath(path);
            expected.erase(std::remove_if(expected.begin(), expected.end(),
                                          [&](const QString& line) {
                                              return line == relative + "/" || line.startsWith(relative + "/")
                                                     || line.startsWith(relative + "=");
                                          }),
                           expected.end());
            QVERIFY(expected.size() < before.size());
        }
        QCOMPARE(vxltest::pythonTree(root), expected);
    }

    // A journal whose renames end only in part is not said to be finished
    // as well: one banner says what could not be, and how many of its files
    // are in place.
    void partlyFinishedJournalIsNotSaidFinished()
    {
        const QString world = vxltest::makeTempDir("partly") + "/w";
        makeWorld(world, "OLD");
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-T1", "new a"));
        QVERIFY(vxltest::writeFile(world + "/.level.dat.part-T2", "new level"));
        QVERIFY(writeRenames(
            world,
            {".a.dat.part-T1\ta.dat\t-\t-\t" + SaveJournal::dataState("new a"),
             ".level.dat.part-T2\tlevel.dat\t" + SaveLeftovers::targetState(world + "/level.dat") + "\t-\t"
                 + SaveJournal::dataState("new level")}));
        setKillPointHookForTesting(vxltest::failAt({"tidy-rename"}, EBUSY, "level.dat"));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(world);
        setKillPointHookForTesting({});
        QCOMPARE(found.finished, QStringList {world + "/a.dat"});
        QCOMPARE(notes.size(), 1);
        const QString said = notes.first().first().toString();
        QVERIFY2(said.startsWith("ERROR-") && said.contains("could not be finished")
                     && said.contains("1 of its files are in place") && !said.contains("has been finished"),
                 qPrintable(said));
        QCOMPARE(vxltest::pythonTree(world),
                 QStringList({".level.dat.part-T2=new level", "a.dat=new a", "level.dat=OLD", "region/",
                              "region/r.0.0.mca=" + QString(8192, 'r')}));
        QVERIFY(QFileInfo::exists(SaveJournal::path(world)));
    }

    // A line of the journal a crash cut short (it names nothing made yet:
    // an entry comes before its thing) is ignored; the next entry appended
    // stands on a line of its own, and the tidy removes what that one names
    // and then the journal.
    void journalLineCutShort()
    {
        const QString root = vxltest::makeTempDir("cutline");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const QString staged = world + "/.level.dat.part-0a0b0c0d0e0f";
        QVERIFY(vxltest::writeFile(SaveJournal::path(world), "VXLjournal 1\nmade\tw/.a.dat.part-1a"));
        QVERIFY(SaveJournal::addMade(world, staged, SaveJournal::nameIdentity()));
        QVERIFY(vxltest::writeFile(staged, "half a level"));
        QCOMPARE(vxltest::runPython("import sys; print(open(sys.argv[1]).read().split('\\n')[2])",
                                    {SaveJournal::path(world)}),
                 QByteArray("made\tw/.level.dat.part-0a0b0c0d0e0f\tname\n"));
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.removed, QStringList {staged});
        QCOMPARE(namesIn(root), QStringList {"w"});
        QCOMPARE(vxltest::pythonTree(world), QStringList({"level.dat=OLD", "region/", "region/r.0.0.mca=" + QString(8192, 'r')}));
    }

    // The index in the user's data folder names a journal while it exists;
    // an index file that names no journal (damaged, or not the program's)
    // goes when the index is read.
    void indexNamesJournals()
    {
        const QString root = vxltest::makeTempDir("index");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const QString staged = world + "/.level.dat.part-0a0b0c0d0e0f";
        QVERIFY(SaveJournal::addMade(world, staged, SaveJournal::nameIdentity()));
        const QString index = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/journals";
        const QStringList damaged = {index + "/not-a-journal", index + "/relative", index + "/empty"};
        QVERIFY(vxltest::writeFile(damaged.at(0), world.toUtf8()));
        QVERIFY(vxltest::writeFile(damaged.at(1), ".w.VXLjournal"));
        QVERIFY(vxltest::writeFile(damaged.at(2), ""));
        QCOMPARE(SaveJournal::indexedWorlds().count(world), 1);
        for (const QString& file : damaged)
            QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        QVERIFY(SaveJournal::dropMade(world, staged));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QVERIFY(!SaveJournal::indexedWorlds().contains(world));
    }

    // A folder already standing at the name a copy is to be made at is not
    // the program's: the copy is refused, and the folder stays as it was,
    // without a record.
    void newCopyLeavesAFolderInItsWay()
    {
        const QString root = vxltest::makeTempDir("copyinway");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const QString taken = root + "/.w.part-0a1b2c3d4e5f";
        QVERIFY(vxltest::writeFile(taken + "/mine.txt", "the user's"));
        QString why;
        QVERIFY(!SaveLeftovers::newCopy(taken, world, &why));
        QVERIFY(why.contains(QDir::toNativeSeparators(taken)));
        QCOMPARE(vxltest::pythonTree(taken), QStringList {"mine.txt=the user's"});
        QVERIFY(SaveJournal::made(world).isEmpty());
    }

    // Only a folder takes a copy's id and mark: at a name with nothing
    // there, a file or a link that leads nowhere, nothing is written.
    void markCompleteNeedsAFolder_data()
    {
        QTest::addColumn<QString>("atName");
        QTest::newRow("nothing") << "nothing";
        QTest::newRow("file") << "file";
        QTest::newRow("dangling link") << "link";
    }

    void markCompleteNeedsAFolder()
    {
        QFETCH(QString, atName);
        const QString root = vxltest::makeTempDir("marknofolder");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const QString copy = world + "_VXLbackup";
        if (atName == "file")
            QVERIFY(vxltest::writeFile(copy, "not a world"));
        else if (atName == "link")
            QVERIFY(QFile::link(root + "/gone", copy));
        QVERIFY(!SaveLeftovers::markComplete(copy));
        QVERIFY(!SaveLeftovers::markComplete(copy, world + "_VXLbackup1"));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QVERIFY(SaveLeftovers::markedCopies(world).isEmpty());
        QVERIFY(!QFileInfo::exists(root + "/gone"));
        if (atName == "file")
            QCOMPARE(readWholeFile(copy), QByteArray("not a world"));
    }

    // On exFAT (through FUSE) every file gets a new inode number at each
    // mount: what a save cut short recorded is still known after the drive
    // was mounted again, by the id a copy carries, its listing and a file's
    // bytes; the copy being made goes, the one listed complete takes its
    // backup name and stays, named.
    void recordOutlivesARemount()
    {
        vxltest::ExfatDisk disk(32 << 20);
        if (!disk.valid())
            QSKIP("no exFAT drive can be mounted here (FUSE, a loop device, mkfs.exfat or mount.exfat-fuse "
                  "missing, or mounting refused)");
        const QString world = disk.path() + "/w";
        makeWorld(world, "OLD");
        const QString half = disk.path() + "/.w.part-0a1b2c3d4e5f";
        const QString whole = disk.path() + "/.w.part-1a1b2c3d4e5f";
        const QString staged = world + "/.level.dat.part-2a1b2c3d4e5f";
        QVERIFY(SaveLeftovers::newCopy(half, world));
        QVERIFY(vxltest::writeFile(half + "/region/r.0.0.mca", "HALF"));
        QVERIFY(SaveLeftovers::newCopy(whole, world));
        makeWorld(whole, "NEW");
        QVERIFY(SaveLeftovers::markComplete(whole, world + "_VXLbackup"));
        QVERIFY(vxltest::writeFile(staged, "new level"));
        // As a save that was killed recorded them (the copies as they were made).
        QVERIFY(SaveJournal::addMade(world, staged, SaveJournal::fileState(staged)));
        const QStringList wholeTree = treeHere(whole);
        QVERIFY(disk.remount());

        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QStringList removed = found.removed;
        removed.sort();
        QCOMPARE(removed, QStringList({half, staged}));
        QCOMPARE(found.unfinished, QStringList {world + "_VXLbackup"});
        QVERIFY(!QFileInfo::exists(half) && !QFileInfo::exists(staged) && !QFileInfo::exists(whole));
        QCOMPARE(vxltest::pythonTree(world + "_VXLbackup"), wholeTree);
        // Named again at the next open, after another remount.
        QVERIFY(disk.remount());
        QCOMPARE(SaveLeftovers::tidy(world).unfinished, QStringList {world + "_VXLbackup"});
    }

    // One world has one lock, whatever path reaches it: while another
    // instance holds it through the world's own path, a save, a write and a
    // tidy through any other path say so and change nothing.
    void oneWorldOneLock_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("the same path") << "same";
        QTest::newRow("a link to the world") << "link";
        QTest::newRow("a linked parent folder") << "parent";
        QTest::newRow("a path with ..") << "dots";
        // exFAT matches names in any case, and its file system in user
        // space gives each spelling a file of its own.
        QTest::newRow("exFAT: another case") << "case";
    }

    void oneWorldOneLock()
    {
        QFETCH(QString, route);
        std::unique_ptr<vxltest::ExfatDisk> disk;
        if (route == "case") {
            disk = std::make_unique<vxltest::ExfatDisk>(32 << 20);
            if (!disk->valid())
                QSKIP("no exFAT drive can be mounted here (FUSE, a loop device, mkfs.exfat or mount.exfat-fuse "
                      "missing, or mounting refused)");
        }
        const QString root = disk ? disk->path() : vxltest::makeTempDir("onelock");
        const QString world = root + (disk ? "/real/saves/d world" : "/real/saves/W");
        makeWorld(world, "OLD");
        QVERIFY(vxltest::writeFile(root + "/real/saves/.W.part-abc123/level.dat", "HALF"));
        QString other = world;
        if (route == "case")
            other = root + "/REAL/Saves/D World";
        if (route == "link") {
            QVERIFY(QFile::link(world, root + "/W-link"));
            other = root + "/W-link";
        } else if (route == "parent") {
            QVERIFY(QFile::link(root + "/real/saves", root + "/saves-link"));
            other = root + "/saves-link/W";
        } else if (route == "dots") {
            other = root + "/real/saves/../saves/W";
        }
        QScopedPointer<QProcess> holder(vxltest::startChild("holdWorldLock", {world}));
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        const QStringList before = treeHere(root + "/real");

        {
            const WorldLock lock(other);
            QVERIFY(!lock.held());
            QVERIFY(lock.busy());
            QCOMPARE(lock.refusal(), QString("Another window is saving this world."));
        }
        QString error;
        {
            StagedWrites stage(other);
            QVERIFY(!stage.write(other + "/level.dat", "NEW"));
            QVERIFY(!stage.commit());
            error = stage.error();
        }
        QCOMPARE(error, QString("Another window is saving this world."));
        QVERIFY(!writeWholeFile(other + "/level.dat", "NEW", other));
        const SaveLeftovers::Found busy = SaveLeftovers::tidy(other);
        QVERIFY(busy.busy);
        QCOMPARE(vxltest::pythonTree(root + "/real"), before);

        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(30000));
        QVERIFY(writeWholeFile(other + "/level.dat", "NEW", other));
        // Read where it was written: through one spelling, the exFAT file
        // system in user space keeps showing the other's old file.
        QCOMPARE(vxltest::pythonTree(route == "case" ? other : world).filter("level.dat"),
                 QStringList {"level.dat=NEW"});
    }

    // The lock is on the world itself: whatever the environment of each
    // instance (its runtime folder missing or read-only, a sticky temporary
    // folder holding another user's files), two instances meet the same
    // lock, and once it is free the save goes through.
    void lockNeedsNoFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::newRow("no runtime folder") << "unset";
        QTest::newRow("runtime folder read-only") << "read-only";
        QTest::newRow("sticky temporary folder with another's lock folder") << "sticky";
    }

    void lockNeedsNoFolderOfItsOwn()
    {
        QFETCH(QString, environment);
        const QString root = vxltest::makeTempDir("lockplace");
        const QString world = root + "/W";
        makeWorld(world, "OLD");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (environment == "unset") {
            env.remove("XDG_RUNTIME_DIR");
        } else if (environment == "read-only") {
            QVERIFY(QDir().mkpath(root + "/runtime"));
            QCOMPARE(::chmod(QFile::encodeName(root + "/runtime").constData(), 0500), 0);
            env.insert("XDG_RUNTIME_DIR", root + "/runtime");
        } else {
            const QString temp = root + "/tmp";
            QVERIFY(QDir().mkpath(temp + "/voxelry-locks-" + QString::number(::geteuid())));
            QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
            QCOMPARE(::chmod(QFile::encodeName(temp + "/voxelry-locks-" + QString::number(::geteuid())).constData(),
                             0777),
                     0);
            env.remove("XDG_RUNTIME_DIR");
            env.insert("TMPDIR", temp);
        }
        QScopedPointer<QProcess> holder(vxltest::startChild("holdWorldLock", {world}));
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        // Through another spelling of the path too.
        QCOMPARE(runSaveUnderLock("stage", root + "/./W/", env), QString("Another window is saving this world."));
        QCOMPARE(runSaveUnderLock("write", world, env), QString("not written"));
        QCOMPARE(vxltest::pythonTree(world).filter("level.dat"), QStringList {"level.dat=OLD"});
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(runSaveUnderLock("stage", world, env), QString("ok"));
        QCOMPARE(vxltest::pythonTree(world).filter("level.dat"),
                 QStringList {"level.dat=saved by " + QString::number(::geteuid())});
    }

    // While the game plays a world it holds a record lock on the world's
    // session.lock (Java Edition) or db/LOCK (Bedrock Edition); a stand-in
    // for the game holds one here. A save, a write and the finishing of an
    // earlier save's journal refuse, saying so, and change nothing; once the
    // game lets go, they go through.
    void gameHoldsTheWorld_data()
    {
        QTest::addColumn<QString>("lockFile");
        QTest::addColumn<QString>("operation");
        QTest::newRow("java: save") << "session.lock" << "stage";
        QTest::newRow("java: write") << "session.lock" << "write";
        QTest::newRow("java: tidy") << "session.lock" << "tidy";
        QTest::newRow("bedrock: save") << "db/LOCK" << "stage";
        QTest::newRow("bedrock: tidy") << "db/LOCK" << "tidy";
    }

    void gameHoldsTheWorld()
    {
        QFETCH(QString, lockFile);
        QFETCH(QString, operation);
        const QString root = vxltest::makeTempDir("game");
        const QString world = root + "/W";
        makeWorld(world, "OLD");
        QVERIFY(vxltest::writeFile(world + "/" + lockFile, ""));
        // An earlier save whose journal waits to be finished.
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-Q1", "new a"));
        QVERIFY(writeRenames(world, {".a.dat.part-Q1\ta.dat\t-"}));
        // A stand-in for the game, holding its lock.
        const QScopedPointer<QProcess> game(vxltest::holdLock(world + "/" + lockFile));
        QVERIFY(game);
        const QStringList before = treeHere(root);

        const QString refused = runSaveUnderLock(operation, world, QProcessEnvironment::systemEnvironment());
        if (operation == "write") {
            QCOMPARE(refused, QString("not written"));
        } else {
            QVERIFY2(refused.startsWith("The world is open in the game") && refused.contains(lockFile),
                     qPrintable(refused));
        }
        QCOMPARE(vxltest::pythonTree(root), before);
        // In this process too.
        QVERIFY(WorldLock(world).gameHolds());

        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
        QCOMPARE(runSaveUnderLock(operation, world, QProcessEnvironment::systemEnvironment()), QString("ok"));
        const QStringList after = vxltest::pythonTree(world);
        if (operation == "tidy")
            QVERIFY2(after.contains("a.dat=new a"), qPrintable(after.join(' ')));
        else
            QVERIFY2(after.contains("level.dat=saved by " + QString::number(::geteuid())), qPrintable(after.join(' ')));
    }

    // A second user meets the same lock on a world they share with root,
    // and saves their world once it is free; a lock folder another user
    // made in the shared temporary folder is nothing to them.
    void everyUserHasLocks()
    {
        const vxltest::OtherUser nobody("nobody");
        if (!nobody.unavailable().isEmpty())
            QSKIP(qPrintable(nobody.unavailable()));
        QVERIFY2(nobody.error().isEmpty(), qPrintable(nobody.error()));
        QTemporaryDir dir(QDir::tempPath() + "/vxl-users-XXXXXX");
        const QString shared = sharedFolder(dir);
        QVERIFY(!shared.isEmpty());
        const QString temp = shared + "/tmp";
        QVERIFY(QDir().mkpath(temp + "/voxelry-locks-65534"));
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(temp + "/voxelry-locks-65534").constData(), 0777), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp);
        environment.remove("XDG_RUNTIME_DIR");

        const QString world = shared + "/nobody-world";
        makeWorld(world, "OLD");
        for (const QString& path : {world, world + "/level.dat", world + "/region", world + "/region/r.0.0.mca"})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        QScopedPointer<QProcess> holder(vxltest::startChild("holdWorldLock", {world}));
        QVERIFY(holder->waitForReadyRead(30000));
        QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        QCOMPARE(runSaveUnderLock("stage", world, environment, &nobody),
                 QString("Another user (root) is saving this world."));
        QCOMPARE(QString::fromUtf8(vxltest::runPython("import sys; print(open(sys.argv[1]).read())",
                                                      {world + "/level.dat"}).trimmed()),
                 QString("OLD"));
        holder->closeWriteChannel();
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(runSaveUnderLock("stage", world, environment, &nobody), QString("ok"));
        QCOMPARE(QString::fromUtf8(vxltest::runPython("import sys; print(open(sys.argv[1]).read())",
                                                      {world + "/level.dat"}).trimmed()),
                 QString("saved by 65534"));
        QCOMPARE(runSaveUnderLock("tidy", world, environment, &nobody), QString("ok"));
    }

    // A save of a world in a shared folder cut short leaves its journal,
    // which another user may not change: that user's saves and tidies say
    // whose it is and why, and change nothing, until its owner's next open
    // ends it; then they save.
    void anotherUsersJournalIsNamed()
    {
        const vxltest::OtherUser nobody("nobody");
        if (!nobody.unavailable().isEmpty())
            QSKIP(qPrintable(nobody.unavailable()));
        QVERIFY2(nobody.error().isEmpty(), qPrintable(nobody.error()));
        QTemporaryDir dir(QDir::tempPath() + "/vxl-journal-XXXXXX");
        const QString shared = sharedFolder(dir);
        QVERIFY(!shared.isEmpty());
        const QString world = shared + "/shared world";
        makeWorld(world, "OLD");
        for (const QString& path : {world, world + "/level.dat", world + "/region", world + "/region/r.0.0.mca"})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const QString part = world + "/.level.dat.part-0a1b2c3d4e5f";
        QVERIFY(vxltest::writeFile(part, "half a level"));
        madeByACutSave(world, {part});
        QCOMPARE(modeOf(SaveJournal::path(world)), QString("0o644"));
        const QStringList before = vxltest::pythonTree(shared);

        for (const QString& operation : {"stage", "tidy"}) {
            const QString said =
                runSaveUnderLock(operation, world, QProcessEnvironment::systemEnvironment(), &nobody);
            QVERIFY2(said.startsWith("A save of this world by another user (root) was cut short")
                         && said.contains(QDir::toNativeSeparators(SaveJournal::path(world)))
                         && said.contains(QString::fromLocal8Bit(strerror(EACCES))),
                     qPrintable(operation + ": " + said));
            QCOMPARE(vxltest::pythonTree(shared), before);
        }

        QCOMPARE(SaveLeftovers::tidy(world).removed, QStringList {part});
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(runSaveUnderLock("stage", world, QProcessEnvironment::systemEnvironment(), &nobody),
                 QString("ok"));
        QCOMPARE(QString::fromUtf8(vxltest::runPython("import sys; print(open(sys.argv[1]).read())",
                                                      {world + "/level.dat"}).trimmed()),
                 QString("saved by 65534"));
    }

    // A verified copy cut short before it took its backup name takes it at
    // the next open, offered as the save that did not finish; each folder
    // kept is named once in a process, by the tidy at start or at the open.
    void keptFoldersAreNamedOnce()
    {
        const QString root = vxltest::makeTempDir("namedonce");
        const QString world = root + "/My World";
        const QString part = root + "/.My World.part-0a1b2c3d4e5f";
        const QString aside = root + "/.My World.del-0123456789ab";
        makeWorld(world, "NEW");
        makeWorld(part, "SAVED");
        makeWorld(aside, "OLD");
        QVERIFY(vxltest::writeFile(part + "/.VXLcopy", "0a1b2c3d4e5f0a1b2c3d4e5f0a1b2c3d"));
        madeByACutSave(world, {part, aside});
        QVERIFY(SaveLeftovers::markComplete(part, world + "_VXLbackup"));
        const QStringList saved = vxltest::pythonTree(part);

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        SaveLeftovers::tidyRecorded();
        SaveLeftovers::Found found;
        for (int open = 0; open < 2; ++open)
            found = SaveLeftovers::tidyAndTell(world);
        QCOMPARE(found.unfinished, QStringList {world + "_VXLbackup"});
        QCOMPARE(found.complete, QStringList {aside});
        QVERIFY(found.removed.isEmpty());
        QCOMPARE(vxltest::pythonTree(world + "_VXLbackup"), saved);
        QCOMPARE(namesIn(root), QStringList({".My World.VXLjournal", ".My World.del-0123456789ab", "My World",
                                             "My World_VXLbackup"}));
        QStringList said;
        for (const QList<QVariant>& note : qAsConst(notes))
            said << note.first().toString();
        for (const QString& kept : {aside, world + "_VXLbackup"})
            QCOMPARE(said.filter(kept).size(), 1);
    }

    // While another instance holds the world's lock, nothing beside or in
    // the world is touched; once it lets go, the next tidy goes on.
    void tidyLeavesAWorldAnotherInstanceSaves()
    {
        const QString root = vxltest::makeTempDir("locked");
        const QString world = root + "/w";
        makeWorld(world, "NEW");
        QVERIFY(vxltest::writeFile(root + "/.w.part-abc123/region/r.0.0.mca", "HALF"));
        QVERIFY(vxltest::writeFile(world + "/.level.dat.part-Zz9", "HALF"));
        madeByACutSave(world, {root + "/.w.part-abc123", world + "/.level.dat.part-Zz9"});
        QScopedPointer<QProcess> other(vxltest::startChild("holdWorldLock", {world}));
        QVERIFY(other->waitForReadyRead(30000));
        QCOMPARE(other->readLine().trimmed(), QByteArray("held"));
        const SaveLeftovers::Found busy = SaveLeftovers::tidy(world);
        QVERIFY(busy.busy);
        QVERIFY(QFileInfo::exists(root + "/.w.part-abc123"));
        QVERIFY(QFileInfo::exists(world + "/.level.dat.part-Zz9"));
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(30000));
        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QVERIFY(!found.busy);
        QCOMPARE(found.removed.size(), 2);
        QCOMPARE(namesIn(root), QStringList {"w"});
    }

    // What installs cut short left in the application's folders goes at the
    // next start, and is said; a folder another instance holds keeps its
    // leftovers until it lets go.
    void startRemovesInstallLeftovers()
    {
        const QString root = vxltest::makeTempDir("working");
        AppSettings::instance()->setValue("paths/workingDir", root);
        QVERIFY(vxltest::writeFile(root + "/APP/extensions/.tools.part-Ab12Cd/manifest.json", "{}"));
        QVERIFY(vxltest::writeFile(root + "/APP/extensions/tools/manifest.json", "{}"));
        QVERIFY(vxltest::writeFile(root + "/APP/.extension-download-Zx9Yw8/unpacked/a", "a"));
        QVERIFY(vxltest::writeFile(root + "/APP/resource_packs/.default.part-Qq11Ww/x.png", "x"));
        QScopedPointer<QProcess> other(vxltest::startChild("holdWorldLock", {root + "/APP/resource_packs"}));
        QVERIFY(other->waitForReadyRead(30000));
        QCOMPARE(other->readLine().trimmed(), QByteArray("held"));
        // What saves of the tests before left is not this test's.
        SaveLeftovers::tidyRecorded();
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        setupWorkingDirectory();
        QCOMPARE(vxltest::pythonTree(root + "/APP/extensions"), QStringList({"tools/", "tools/manifest.json={}"}));
        // The other instance's lock of resource_packs is a file beside it.
        QCOMPARE(namesIn(root + "/APP"), QStringList({".resource_packs.VXLlock", "extensions", "resource_packs"}));
        QCOMPARE(namesIn(root + "/APP/resource_packs"), QStringList {".default.part-Qq11Ww"});
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().first().toString().startsWith("INFO-What installs cut short left was removed (2"),
                 qPrintable(notes.first().first().toString()));
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(30000));
        setupWorkingDirectory();
        QVERIFY(namesIn(root + "/APP/resource_packs").isEmpty());
    }

    // Finishing a save and removing leftovers are said in a banner, once.
    void tidyTellsWhatItDid()
    {
        const QString root = vxltest::makeTempDir("banner");
        const QString world = root + "/w";
        makeWorld(world, "NEW");
        QVERIFY(vxltest::writeFile(world + "/.a.dat.part-Q1", "new a"));
        QVERIFY(writeRenames(world,
                                            {".a.dat.part-Q1\ta.dat\t-"}));
        QVERIFY(vxltest::writeFile(root + "/.w.part-abc123/region/r.0.0.mca", "HALF"));
        madeByACutSave(world, {world + "/.a.dat.part-Q1", root + "/.w.part-abc123"});
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        SaveLeftovers::tidyAndTell(world);
        QCOMPARE(notes.size(), 2);
        QVERIFY2(notes.at(0).first().toString().startsWith("SUCCESS-A save of this world that was cut short has "
                                                          "been finished (1 files)"),
                 qPrintable(notes.at(0).first().toString()));
        QVERIFY2(notes.at(1).first().toString().contains(root + "/.w.part-abc123"),
                 qPrintable(notes.at(1).first().toString()));
        SaveLeftovers::tidyAndTell(world);
        QCOMPARE(notes.size(), 2);
    }

    // The swap leaves the new folder under the name, nothing beside it, and
    // takes the same path whether the system swaps in one step or not.
    void replaceFolderSwaps_data()
    {
        QTest::addColumn<bool>("oneStep");
        QTest::newRow("exchange") << true;
        QTest::newRow("two renames") << false;
    }

    void replaceFolderSwaps()
    {
        QFETCH(bool, oneStep);
        const QString root = vxltest::makeTempDir("swap");
        makeWorld(root + "/w", "OLD");
        makeWorld(root + "/w_VXLbackup", "NEW");
        QVERIFY(SaveLeftovers::markComplete(root + "/w_VXLbackup"));
        int exchanges = 0;
        const bool exchangeFails = !oneStep;
        setKillPointHookForTesting([&exchanges, exchangeFails](const char* step, const QString&) {
            if (!exchangeFails || qstrcmp(step, "folder-exchange") != 0)
                return 0;
            ++exchanges;
            return EINVAL;
        });
        const bool ok = replaceFolder(root + "/w_VXLbackup", root + "/w");
        setKillPointHookForTesting({});
        QVERIFY(ok);
        QCOMPARE(exchanges, oneStep ? 0 : 1);
        // The copy's mark is its save's to clear, not the folder swap's.
        QCOMPARE(namesIn(root), QStringList({".w.VXLjournal", "w"}));
        QCOMPARE(readWholeFile(root + "/w/level.dat"), QByteArray("NEW"));
    }

    // Taking the copy a save did not finish puts it in the world's place
    // without its id file, and the world as it stood stays beside it with
    // no entry in the journal (a folder nothing proves the program's): under
    // the copy's name where the system swaps in one step, else under the
    // next free backup name it was moved aside to. With no world there the
    // copy only takes the name.
    void takeUnfinished_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("exchange") << "exchange";
        QTest::newRow("two renames") << "renames";
        QTest::newRow("no world") << "missing";
    }

    void takeUnfinished()
    {
        QFETCH(QString, how);
        const QString root = vxltest::makeTempDir("take");
        const QString world = root + "/w";
        const QString copy = root + "/w_VXLbackup";
        if (how != "missing")
            makeWorld(world, "OLD");
        makeWorld(copy, "NEW");
        const QStringList oldTree = how == "missing" ? QStringList() : treeHere(world);
        const QStringList newTree = treeHere(copy);
        QVERIFY(SaveLeftovers::markComplete(copy));
        QCOMPARE(SaveLeftovers::tidy(world).unfinished, QStringList {copy});
        int exchanges = 0;
        const bool exchangeFails = how == "renames";
        setKillPointHookForTesting([&exchanges, exchangeFails](const char* step, const QString&) {
            if (!exchangeFails || qstrcmp(step, "folder-exchange") != 0)
                return 0;
            ++exchanges;
            return EINVAL;
        });
        const QString why = SaveLeftovers::takeUnfinished(world, copy);
        setKillPointHookForTesting({});
        QCOMPARE(why, QString());
        QCOMPARE(exchanges, how == "renames" ? 1 : 0);
        QCOMPARE(vxltest::pythonTree(world), newTree);
        const QString kept = how == "renames" ? copy + "1" : copy;
        if (how == "missing") {
            QCOMPARE(namesIn(root), QStringList {"w"});
        } else {
            QCOMPARE(namesIn(root), QStringList({"w", QFileInfo(kept).fileName()}));
            QCOMPARE(vxltest::pythonTree(kept), oldTree);
        }
        const SaveLeftovers::Found after = SaveLeftovers::tidy(world);
        QVERIFY(after.unfinished.isEmpty());
        QCOMPARE(after.unknown, how == "missing" ? QStringList() : QStringList {kept});
    }

    // A packed archive keeps the mode of the one it replaces; a new one
    // gets the mode the process gives new files, never the private mode of
    // a temporary file.
    void archiveKeepsItsMode()
    {
        const QString root = vxltest::makeTempDir("mode");
        makeWorld(root + "/w", "NEW");
        QVERIFY(vxltest::writeFile(root + "/old.mcworld", "not yet an archive"));
        QCOMPARE(::chmod(QFile::encodeName(root + "/old.mcworld").constData(), 0604), 0);
        QVERIFY(ZipUtils::compressFolder(root + "/w", root + "/old.mcworld").ok);
        QCOMPARE(modeOf(root + "/old.mcworld"), QString("0o604"));
        const mode_t mask = ::umask(022);
        const bool packed = ZipUtils::compressFolder(root + "/w", root + "/new.mcworld").ok;
        ::umask(mask);
        QVERIFY(packed);
        QCOMPARE(modeOf(root + "/new.mcworld"), QString("0o644"));
    }
};

VXL_TEST_MAIN(TestSaveLeftovers)
#include "tst_saveleftovers.moc"
