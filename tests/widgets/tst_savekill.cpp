#include "save/savejournal.h"
#include "save/replacefolder.h"
#include "save/stagedwrites.h"
#include "save/wholefile.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "services/ziputils.h"
#include "savesteps.h"
#include "testsupport.h"
#include "widgets/worldcopyworker.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScopedPointer>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// Each save path is run in a child process that is killed (SIGKILL) at one
// named step; afterwards the world under its name must be the old or the new
// one, complete, and what the save left beside it must be named complete or
// be removed by the next open's tidy.

namespace {

void makeWorld(const QString& folder, const QByteArray& tag)
{
    QVERIFY(vxltest::writeFile(folder + "/level.dat", tag + " level"));
    QVERIFY(vxltest::writeFile(folder + "/region/r.0.0.mca", tag + " region"));
    QVERIFY(vxltest::writeFile(folder + "/data/map_0.dat", tag + " map"));
}

// Runs a child that sets the kill step (first argument) and the rest.
struct Killed
{
    bool crashed = false;
    int exitCode = -1;
};

Killed runKilled(const QString& child, const QString& step, const QStringList& args)
{
    Killed result;
    QScopedPointer<QProcess> process(vxltest::startChild(child, QStringList {step} + args));
    // A child that never ends is a failure of its own, named here; a slow
    // one on a loaded machine is no failure.
    if (!process->waitForFinished(300000)) {
        qWarning("child %s (step \"%s\") did not end within 300 s", qPrintable(child), qPrintable(step));
        process->kill();
        process->waitForFinished(30000);
        return result;
    }
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = process->exitCode();
    return result;
}

// A tree without the id file a copy of the program carries.
QStringList withoutId(QStringList tree)
{
    for (int i = tree.size() - 1; i >= 0; --i) {
        if (tree.at(i).startsWith(".VXLcopy="))
            tree.removeAt(i);
    }
    return tree;
}

// Whether the kept copy `copy` holds a whole world: the old one, or, for a
// copy being made (".<name>.part-<hex>"), the new one.
bool isKeptWhole(const QString& copy, const QStringList& oldTree, const QStringList& newTree)
{
    const QStringList tree = vxltest::pythonTree(copy);
    return tree == oldTree || (QFileInfo(copy).fileName().contains(".part-") && withoutId(tree) == newTree);
}

// A world whose level.dat and region folder are links to a folder outside
// it (as a user keeps a large region folder on another drive).
void makeLinkedWorld(const QString& world, const QString& outside, const QByteArray& tag)
{
    QVERIFY(vxltest::writeFile(outside + "/elsewhere/r.0.0.mca", tag + " region"));
    QVERIFY(vxltest::writeFile(outside + "/level.dat", tag + " level"));
    QVERIFY(vxltest::writeFile(world + "/data/map_0.dat", tag + " map"));
    QVERIFY(QFile::link(outside + "/elsewhere", world + "/region"));
    QVERIFY(QFile::link(outside + "/level.dat", world + "/level.dat"));
}

void setKillStep(const QString& step)
{
    if (!step.isEmpty())
        qputenv("VXL_KILL_AT", step.toUtf8());
}

} // namespace

// Arguments: kill step, working copy, world, "exchange" or "renames".
VXL_TEST_CHILD(killedReplace)
{
    setKillStep(args.at(0));
    if (args.at(3) == "renames")
        setKillPointHookForTesting(vxltest::failAt({"folder-exchange"}, EINVAL));
    WorldCopyWorker worker(args.at(1), args.at(2), false, true);
    bool failed = false;
    QObject::connect(&worker, &WorldCopyWorker::failed, [&failed] { failed = true; });
    worker.process();
    return failed ? 1 : 0;
}

// Arguments: kill step, world folder, archive.
VXL_TEST_CHILD(killedPack)
{
    setKillStep(args.at(0));
    WorldCopyWorker worker(args.at(1), args.at(2), true, true);
    bool failed = false;
    QObject::connect(&worker, &WorldCopyWorker::failed, [&failed] { failed = true; });
    worker.process();
    return failed ? 1 : 0;
}

// Arguments: kill step, Java Edition world edited in place. Writes three
// files as one staged save.
VXL_TEST_CHILD(killedInPlaceSave)
{
    setKillStep(args.at(0));
    JavaWorld world(args.at(1), false);
    StagedWrites stage(args.at(1));
    world.setStage(&stage);
    bool ok = world.writeFile("level.dat", "NEW level", false);
    ok = world.writeFile("region/r.0.0.mca", "NEW region", false) && ok;
    ok = world.writeFile("data/map_0.dat", "NEW map", false) && ok;
    ok = world.flush() && ok;
    ok = ok && stage.commit();
    world.setStage(nullptr);
    return ok ? 0 : 1;
}

// A chunk record as region files hold it: its length, zlib, the payload.
QByteArray chunkRecord(int payloadBytes, char fill)
{
    const quint32 length = quint32(payloadBytes + 1);
    QByteArray record;
    for (int shift : {24, 16, 8, 0})
        record.append(char((length >> shift) & 0xff));
    return record + '\x02' + QByteArray(payloadBytes, fill);
}

// Arguments: kill step, Java Edition world, "region" or "level". Writes one
// chunk into the world's region file, or its level.dat, in place (as the
// pruner's and the editor's in-place changes do), outside any stage.
// With the step "part": killed at the first rename of a whole file whose
// temporary file for the target is there (the user's own file at such a
// name, ending in "0123456789ab" or "abcdef012345", is not it).
VXL_TEST_CHILD(killedInPlaceWrite)
{
    const QString target = args.at(1) + (args.at(2) == "region" ? "/region/r.0.0.mca" : "/level.dat");
    if (args.at(0) == "part") {
        setKillPointHookForTesting([target](const char* step, const QString&) {
            const QFileInfo info(target);
            const QStringList parts = QDir(info.absolutePath())
                                          .entryList({"." + info.fileName() + ".part-*"}, QDir::Files | QDir::Hidden);
            if (qstrcmp(step, "whole-rename") == 0
                && std::any_of(parts.cbegin(), parts.cend(), [](const QString& name) {
                       return !name.endsWith("0123456789ab") && !name.endsWith("abcdef012345");
                   }))
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
    } else {
        setKillStep(args.at(0));
    }
    JavaWorld world(args.at(1), false);
    const bool ok = args.at(2) == "region"
                        ? world.writeFile("region/r.0.0.mca/:CHUNK/1,0", chunkRecord(20, 'n'), true) && world.flush()
                        : world.writeFile("level.dat", "NEW level", false);
    return ok ? 0 : 1;
}

// Arguments: kill step, scratch folder, Wii U save file, tag. Writes a Wii U
// save holding a level.dat of the tag, with its ".ext" companion.
VXL_TEST_CHILD(killedConsolePair)
{
    setKillStep(args.at(0));
    ConsoleWorld world(args.at(1), WorldAccess::WIIU, true);
    const QByteArray tag = args.at(3).toUtf8();
    if (!world.writeFile("level.dat", tag + " level", true))
        return 2;
    return world.writeSave(args.at(2), {{args.at(2) + ".ext", tag + " ext"}}) ? 0 : 1;
}

// Whether `name`, beside `world`, is its journal, kept after a tidy
// because it lists what stays beside the world: the copies kept, and what
// a save made that holds a world; each of them is `named`.
bool keptJournal(const QString& world, const QString& name, const QStringList& named)
{
    if (name != QFileInfo(SaveJournal::path(world)).fileName())
        return false;
    const QString folder = QFileInfo(world).absolutePath();
    const QList<QByteArray> lines = readWholeFile(SaveJournal::path(world)).split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        if (!line.isEmpty() && ((fields.first() != "copy" && fields.first() != "made") || fields.size() < 3
                                || !named.contains(folder + "/" + QString::fromUtf8(fields.at(1))))) {
            qWarning().noquote() << "The journal lists what is not named:" << line;
            return false;
        }
    }
    return lines.size() > 2;
}

class TestSaveKill : public QObject
{
    Q_OBJECT

    // The Wii U pair every consolePair row starts from, written whole once
    // by the program: the old one in its own folder, with python's digests
    // of it and of the new one each row's save is to make.
    QString oldPairFolder;
    QStringList oldPair;
    QStringList newPair;

private slots:
    void consolePair_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("becomesNew");
        QTest::newRow("save written") << "stage-write:1" << false;
        QTest::newRow("companion written") << "stage-write:2" << false;
        QTest::newRow("first rename") << "stage-rename:1" << true;
        QTest::newRow("second rename") << "stage-rename:2" << true;
        QTest::newRow("journal removal") << "stage-journal" << true;
    }

    // A Wii U save and its ".ext" are written as one: killed at any step,
    // once the next open has tidied, both are old or both are new, with
    // nothing else beside them.
    void consolePair()
    {
        QFETCH(QString, step);
        QFETCH(bool, becomesNew);
        if (oldPairFolder.isEmpty()) {
            const QString old = vxltest::makeTempDir("pairold");
            const QString expected = vxltest::makeTempDir("pairexpected");
            for (const auto& [folder, tag] : {std::pair<QString, QString> {old, "OLD"}, {expected, "NEW"}}) {
                const Killed run =
                    runKilled("killedConsolePair", "", {vxltest::makeTempDir("scratch"), folder + "/save", tag});
                QVERIFY(!run.crashed && run.exitCode == 0);
            }
            oldPair = vxltest::pythonDigests(old);
            newPair = vxltest::pythonDigests(expected);
            QCOMPARE(oldPair.size(), 2);
            QVERIFY(oldPair != newPair);
            oldPairFolder = old;
        }
        const QString root = vxltest::makeTempDir("pair");
        const QString save = root + "/save";
        for (const QString& name : QDir(oldPairFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QVERIFY(QFile::copy(oldPairFolder + "/" + name, root + "/" + name));

        const Killed run = runKilled("killedConsolePair", step, {vxltest::makeTempDir("scratch"), save, "NEW"});
        QVERIFY(run.crashed);
        SaveLeftovers::tidy(save);
        QCOMPARE(vxltest::pythonDigests(root), becomesNew ? newPair : oldPair);
    }

    void safeReplace_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("world"); // what stands under the world's name: old, new, missing
        QTest::newRow("copy recorded, not yet made") << "exchange" << "copy-record" << "old";
        QTest::newRow("first file copied") << "exchange" << "copy-file:1" << "old";
        QTest::newRow("third file copied") << "exchange" << "copy-file:3" << "old";
        QTest::newRow("copy marked complete") << "exchange" << "save-mark" << "old";
        QTest::newRow("copy named") << "exchange" << "save-name" << "old";
        QTest::newRow("swap") << "exchange" << "replace-swap" << "old";
        QTest::newRow("old world to be discarded") << "exchange" << "replace-discard" << "new";
        QTest::newRow("old world to be removed") << "exchange" << "replace-remove" << "new";
        QTest::newRow("not killed") << "exchange" << "" << "new";
        QTest::newRow("two renames: world aside") << "renames" << "replace-aside" << "old";
        QTest::newRow("two renames: copy in") << "renames" << "replace-rename-in" << "missing";
        QTest::newRow("two renames: old discarded") << "renames" << "replace-discard" << "new";
        QTest::newRow("two renames: old removed") << "renames" << "replace-remove" << "new";
    }

    void safeReplace()
    {
        QFETCH(QString, mode);
        QFETCH(QString, step);
        QFETCH(QString, world);
        const QString root = vxltest::makeTempDir("kill");
        const QString worldPath = root + "/My World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(worldPath, "OLD");
        makeWorld(working, "NEW");
        const QStringList oldTree = vxltest::folderTree(worldPath);
        const QStringList newTree = vxltest::folderTree(working);

        const Killed run = runKilled("killedReplace", step, {working, worldPath, mode});
        QCOMPARE(run.crashed, !step.isEmpty());
        if (step.isEmpty())
            QCOMPARE(run.exitCode, 0);

        // A swap in one step never moves the world aside.
        if (mode == "exchange")
            QVERIFY(QDir(root).entryList({".My World.old-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        if (world == "missing")
            QVERIFY(!QFileInfo::exists(worldPath));
        else if (step.isEmpty())
            QCOMPARE(vxltest::folderTree(worldPath), newTree);
        else
            QCOMPARE(withoutId(vxltest::folderTree(worldPath)), world == "old" ? oldTree : newTree);

        // The next open tidies: what stays beside the world is named by
        // what it is: a complete older world, the new world of the save
        // that did not finish, or the copy being made once it holds a world
        // (its world files come last): then the new world whole.
        const SaveLeftovers::Found found = SaveLeftovers::tidy(worldPath);
        for (const QString& copy : found.complete)
            QVERIFY2(isKeptWhole(copy, oldTree, newTree), qPrintable(copy));
        // The new world holds no file of the program's once tidied (the id
        // the copy carried).
        if (world == "new")
            QCOMPARE(vxltest::pythonTree(worldPath), vxltest::pythonTree(working));
        for (const QString& copy : found.unfinished)
            QVERIFY2(withoutId(vxltest::pythonTree(copy)) == newTree, qPrintable(copy));
        const QStringList named = found.complete + found.unfinished;
        for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString path = root + "/" + name;
            if (name == "My World" || named.contains(path))
                continue;
            QVERIFY2(keptJournal(worldPath, name, named), qPrintable(name + " is left and not named"));
        }
        if (world == "missing") {
            // Both the old world moved aside and the verified new copy.
            QCOMPARE(found.complete.size(), 1);
            QCOMPARE(found.unfinished.size(), 1);
            // A save now goes through beside them; they stay as they are.
            const QStringList oldCopy = vxltest::pythonTree(found.complete.first());
            const QStringList newCopy = vxltest::pythonTree(found.unfinished.first());
            const Killed again = runKilled("killedReplace", "", {working, worldPath, mode});
            QVERIFY(!again.crashed);
            QCOMPARE(again.exitCode, 0);
            QCOMPARE(vxltest::pythonTree(worldPath), newTree);
            QCOMPARE(vxltest::pythonTree(found.complete.first()), oldCopy);
            QCOMPARE(vxltest::pythonTree(found.unfinished.first()), newCopy);
            return;
        }
        if (!found.unfinished.isEmpty()) {
            // Taking the save that did not finish: the new world under the
            // world's name, the world as it stood kept beside it.
            const QString copy = found.unfinished.first();
            QCOMPARE(SaveLeftovers::takeUnfinished(worldPath, copy), QString());
            QCOMPARE(vxltest::pythonTree(worldPath), newTree);
            QCOMPARE(withoutId(vxltest::pythonTree(copy)), vxltest::pythonTree(copy));
            QCOMPARE(vxltest::pythonTree(copy), oldTree);
            const SaveLeftovers::Found later = SaveLeftovers::tidy(worldPath);
            QCOMPARE(later.unknown, QStringList {copy});
            QVERIFY(later.unfinished.isEmpty());
            return;
        }
        // The next save goes through; what stays beside the world after it
        // (and the tidy of the next open) is a complete older world, named.
        const Killed again = runKilled("killedReplace", "", {working, worldPath, mode});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(vxltest::folderTree(worldPath), newTree);
        const SaveLeftovers::Found after = SaveLeftovers::tidy(worldPath);
        for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name == "My World" || keptJournal(worldPath, name, after.complete + after.unfinished))
                continue;
            QVERIFY2(after.complete.contains(root + "/" + name), qPrintable(name));
            QVERIFY2(isKeptWhole(root + "/" + name, oldTree, newTree), qPrintable(name));
        }
    }

    void linkedParts_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("world"); // old, new, missing
        QTest::addColumn<bool>("kept");     // the saved world is kept beside it, whole
        QTest::newRow("first part being staged") << "exchange" << "link-stage:1" << "old" << false;
        QTest::newRow("a part staged") << "exchange" << "link-stage:2" << "old" << false;
        // From the journal on, the saved world is complete: kept whole,
        // whatever name it had reached.
        QTest::newRow("copy marked complete") << "exchange" << "save-mark" << "old" << true;
        QTest::newRow("copy named") << "exchange" << "save-name" << "old" << true;
        QTest::newRow("first part aside") << "exchange" << "link-aside:1" << "old" << true;
        QTest::newRow("first part's new one in") << "exchange" << "link-in:1" << "old" << true;
        QTest::newRow("second part aside") << "exchange" << "link-aside:2" << "old" << true;
        QTest::newRow("second part's new one in") << "exchange" << "link-in:2" << "old" << true;
        QTest::newRow("world swap") << "exchange" << "replace-swap" << "old" << true;
        QTest::newRow("old world discarded") << "exchange" << "replace-discard" << "new" << false;
        QTest::newRow("old world being removed") << "exchange" << "replace-remove" << "new" << false;
        QTest::newRow("not killed") << "exchange" << "" << "new" << false;
        QTest::newRow("two renames: world aside") << "renames" << "replace-aside" << "old" << true;
        QTest::newRow("two renames: copy in") << "renames" << "replace-rename-in" << "missing" << true;
        QTest::newRow("two renames: old world discarded") << "renames" << "replace-discard" << "new" << false;
    }

    // A world whose level.dat and region folder are links outside it:
    // killed at any step, once the next start and open have tidied, the
    // world through its links is wholly old or wholly new, its links still
    // links; a save that did not finish keeps the world it saved whole in
    // one copy beside it; nothing else stays beside the parts; and the
    // next save goes through.
    void linkedParts()
    {
        QFETCH(QString, mode);
        QFETCH(QString, step);
        QFETCH(QString, world);
        QFETCH(bool, kept);
        const QString root = vxltest::makeTempDir("linkkill");
        const QString outside = vxltest::makeTempDir("outside");
        const QString worldPath = root + "/My World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeLinkedWorld(worldPath, outside, "OLD");
        makeWorld(working, "NEW");
        const QStringList oldTree = vxltest::pythonTreeThroughLinks(worldPath);
        const QStringList newTree = oldTree.join('\n').replace("OLD ", "NEW ").split('\n');
        const QStringList newCopy = vxltest::folderTree(working);
        QCOMPARE(oldTree.size(), 7);

        const Killed run = runKilled("killedReplace", step, {working, worldPath, mode});
        QCOMPARE(run.crashed, !step.isEmpty());
        SaveLeftovers::tidyRecorded();
        const SaveLeftovers::Found found = SaveLeftovers::tidy(worldPath);

        const QString copy = root + "/My World_VXLbackup";
        QCOMPARE(found.unfinished, kept ? QStringList {copy} : QStringList());
        // A kept saved world is a world of its own: its parts are in it, and
        // no link leads out of it to the live world's parts.
        for (const QString& whole : found.unfinished) {
            for (const QString& row : vxltest::pythonTreeThroughLinks(whole))
                QVERIFY2(!row.contains(" -> " + outside), qPrintable(whole + ": " + row));
        }
        if (kept)
            QCOMPARE(withoutId(vxltest::pythonTree(copy)), newCopy);
        // So is the world as it stood before a swap that is kept: its own
        // old parts are in it, and it is named once.
        if (world == "new") {
            QCOMPARE(found.complete.size(), step.isEmpty() ? 0 : 1);
            for (const QString& old : found.complete)
                QCOMPARE(vxltest::pythonTreeThroughLinks(old), QStringList({"data/", "data/map_0.dat=OLD map",
                                                                            "level.dat=OLD level", "region/",
                                                                            "region/r.0.0.mca=OLD region"}));
        }
        QCOMPARE(vxltest::pythonTree(outside), QStringList({"elsewhere/", "elsewhere/r.0.0.mca=" + QString(world == "new" ? "NEW" : "OLD") + " region",
                                                            "level.dat=" + QString(world == "new" ? "NEW" : "OLD") + " level"}));
        if (world == "missing") {
            // The old world moved aside keeps its links to the old parts.
            QVERIFY(!QFileInfo::exists(worldPath));
            QCOMPARE(found.complete.size(), 1);
            QCOMPARE(vxltest::pythonTreeThroughLinks(found.complete.first()), oldTree);
            return;
        }
        QCOMPARE(vxltest::pythonTreeThroughLinks(worldPath), world == "new" ? newTree : oldTree);
        // Beside the world only what the tidy named (a world that stood
        // before, the saved world) and their marks.
        const QStringList named = found.complete + found.unfinished;
        for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString path = root + "/" + name;
            QVERIFY2(name == "My World" || named.contains(path) || keptJournal(worldPath, name, named),
                     qPrintable(name + " is left and not named"));
        }

        const Killed again = runKilled("killedReplace", "", {working, worldPath, mode});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(vxltest::pythonTreeThroughLinks(worldPath), newTree);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"elsewhere", "level.dat"}));
    }

    void killedAtRandom_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("through a copy") << "replace";
        QTest::newRow("through a copy, linked parts") << "linked";
        QTest::newRow("in place") << "in place";
    }

    // Each save path killed at random moments of its run (the seed is
    // printed, to run the same moments again): once the next start and open
    // have tidied, the world is wholly old or wholly new, a saved world kept
    // beside it is whole and its own, and nothing else stays beside it or
    // beside its linked parts.
    void killedAtRandom()
    {
        QFETCH(QString, path);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString working = vxltest::makeTempDir("randomws") + "/WORLD";
        makeWorld(working, "NEW");
        QStringList oldTree;
        QStringList newTree;
        qint64 whole = 0; // how long an uncut save takes here, in microseconds
        for (int run = 0; run < 10; ++run) {
            const QString root = vxltest::makeTempDir("random");
            const QString outside = vxltest::makeTempDir("randomout");
            const QString world = root + "/My World";
            if (path == "linked")
                makeLinkedWorld(world, outside, "OLD");
            else
                makeWorld(world, "OLD");
            // The links' text names this run's folder outside.
            const auto tree = [&] {
                return path == "linked"
                           ? vxltest::pythonTreeThroughLinks(world).join('\n').replace(outside, "OUT").split('\n')
                           : withoutId(vxltest::pythonTree(world));
            };
            if (run == 0)
                oldTree = tree();
            const QStringList args = path == "in place" ? QStringList {"", world}
                                                        : QStringList {"", working, world, "exchange"};
            QElapsedTimer clock;
            clock.start();
            QScopedPointer<QProcess> child(
                vxltest::startChild(path == "in place" ? "killedInPlaceSave" : "killedReplace", args));
            if (run == 0) {
                QVERIFY(child->waitForFinished(300000));
                QCOMPARE(child->exitCode(), 0);
                whole = clock.nsecsElapsed() / 1000;
                newTree = tree();
                QVERIFY(newTree != oldTree);
                continue;
            }
            QThread::usleep(random.bounded(quint32(qMin<qint64>(whole, 60000000)) + 1));
            child->kill();
            QVERIFY(child->waitForFinished(60000));

            SaveLeftovers::tidyRecorded();
            const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
            const QStringList now = tree();
            QVERIFY2(now == oldTree || now == newTree, qPrintable(now.join('\n')));
            for (const QString& copy : found.unfinished) {
                for (const QString& row : vxltest::pythonTreeThroughLinks(copy))
                    QVERIFY2(!row.contains(" -> "), qPrintable(copy + ": " + row));
                QCOMPARE(withoutId(vxltest::pythonTree(copy)), vxltest::folderTree(working));
            }
            const QStringList named = found.complete + found.unfinished + QStringList {found.keptAside};
            for (const QString& name : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
                const QString entry = root + "/" + name;
                QVERIFY2(name == "My World" || named.contains(entry) || keptJournal(world, name, named),
                         qPrintable(name + " is left and not named"));
            }
            if (path == "linked") {
                const QStringList beside = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                QVERIFY2(beside == QStringList({"elsewhere", "level.dat"}), qPrintable(beside.join(", ")));
            }
        }
    }

    void unfinishedCopyStays_data()
    {
        QTest::addColumn<bool>("played");       // the user played in the copy
        QTest::addColumn<QString>("laterSave"); // how a later save of the world succeeded, if one did
        QTest::newRow("left as it was: offered") << false << "";
        QTest::newRow("played in") << true << "";
        QTest::newRow("superseded by a later save") << false << "replace";
        QTest::newRow("played in, then a later save") << true << "replace";
        QTest::newRow("superseded by a later save in place") << false << "in place";
    }

    // The new world of a save killed before its swap is kept, and said so;
    // it stays whatever the user does with it (the game lists it as a world
    // of its own), and once a later save succeeded it is no longer offered
    // as the save that did not finish.
    void unfinishedCopyStays()
    {
        QFETCH(bool, played);
        QFETCH(QString, laterSave);
        const QString root = vxltest::makeTempDir("keep");
        const QString worldPath = root + "/My World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(worldPath, "OLD");
        makeWorld(working, "NEW");
        const QStringList newTree = vxltest::folderTree(working);
        QVERIFY(runKilled("killedReplace", "replace-swap", {working, worldPath, "exchange"}).crashed);
        const SaveLeftovers::Found first = SaveLeftovers::tidy(worldPath);
        QCOMPARE(first.unfinished, QStringList {root + "/My World_VXLbackup"});
        const QString copy = first.unfinished.first();

        if (played) {
            QVERIFY(vxltest::writeFile(copy + "/level.dat", "PLAYED level, longer than before"));
            QVERIFY(vxltest::writeFile(copy + "/region/r.1.0.mca", "PLAYED region"));
            QVERIFY(QFile::remove(copy + "/data/map_0.dat"));
        }
        const QStringList copyTree = vxltest::pythonTree(copy);
        const QString newer = vxltest::makeTempDir("ws2") + "/WORLD";
        makeWorld(newer, "NEWER");
        if (laterSave == "replace") {
            const Killed again = runKilled("killedReplace", "", {newer, worldPath, "exchange"});
            QCOMPARE(again.exitCode, 0);
            QCOMPARE(vxltest::pythonTree(worldPath), vxltest::pythonTree(newer));
        } else if (laterSave == "in place") {
            const Killed again = runKilled("killedInPlaceSave", "", {worldPath});
            QCOMPARE(again.exitCode, 0);
            QCOMPARE(vxltest::pythonTree(worldPath),
                     QStringList({"data/", "data/map_0.dat=NEW map", "level.dat=NEW level", "region/",
                                  "region/r.0.0.mca=NEW region"}));
        }
        const bool kept = played || !laterSave.isEmpty();
        // Twice: what one open keeps, the next keeps too.
        for (int open = 0; open < 2; ++open) {
            const SaveLeftovers::Found found = SaveLeftovers::tidy(worldPath);
            QVERIFY(found.removed.isEmpty());
            QCOMPARE(found.unfinished, kept ? QStringList() : QStringList {copy});
            QCOMPARE(found.complete, kept ? QStringList {copy} : QStringList());
            QCOMPARE(vxltest::pythonTree(copy), copyTree);
        }
        if (!played)
            QCOMPARE(withoutId(copyTree), newTree);
        QCOMPARE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"My World", "My World_VXLbackup"}));
    }

    // The user takes the kept copy of a save killed before its swap by
    // hand: the copy under the world's name, the world under the copy's.
    // Nothing of either is removed by the next open or save, and the user's
    // own files with names like the program's temporary ones stay too.
    void keptCopyTakenByHand()
    {
        const QString root = vxltest::makeTempDir("byhand");
        const QString worldPath = root + "/My World";
        const QString copy = worldPath + "_VXLbackup";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(worldPath, "OLD");
        makeWorld(working, "NEW");
        QVERIFY(vxltest::writeFile(root + "/.My World.part-notes", "the user's notes"));
        QVERIFY(vxltest::writeFile(worldPath + "/region/.r.0.0.mca.part-keep", "the user's region"));
        QVERIFY(vxltest::writeFile(worldPath + "/.level.dat.part-0", "the user's level"));
        const QStringList oldTree = vxltest::folderTree(worldPath);
        const QStringList newTree = vxltest::folderTree(working);
        QVERIFY(runKilled("killedReplace", "replace-swap", {working, worldPath, "exchange"}).crashed);
        QCOMPARE(SaveLeftovers::tidy(worldPath).unfinished, QStringList {copy});

        QVERIFY(QDir().rename(worldPath, root + "/swapping"));
        QVERIFY(QDir().rename(copy, worldPath));
        QVERIFY(QDir().rename(root + "/swapping", copy));
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(worldPath);
        QVERIFY(found.removed.isEmpty());
        QCOMPARE(found.complete, QStringList {copy});
        QCOMPARE(vxltest::pythonTree(copy), oldTree);
        QCOMPARE(withoutId(vxltest::pythonTree(worldPath)), newTree);
        for (const QList<QVariant>& note : qAsConst(notes))
            QVERIFY2(!note.first().toString().contains("removed"), qPrintable(note.first().toString()));

        // A later save through a copy: the world is the new one again, and
        // the old world and the user's files are where they were.
        const QString newer = vxltest::makeTempDir("ws2") + "/WORLD";
        makeWorld(newer, "NEWER");
        QCOMPARE(runKilled("killedReplace", "", {newer, worldPath, "exchange"}).exitCode, 0);
        SaveLeftovers::tidy(worldPath);
        QCOMPARE(vxltest::pythonTree(worldPath), vxltest::pythonTree(newer));
        QCOMPARE(vxltest::pythonTree(copy), oldTree);
        QCOMPARE(QString::fromUtf8(vxltest::runPython("import sys; print(open(sys.argv[1]).read())",
                                                      {root + "/.My World.part-notes"}).trimmed()),
                 QString("the user's notes"));
    }

    // A save to a new name killed while it copies, or before its verified
    // copy is listed complete, leaves a hidden copy beside that name, which
    // nobody may open again: the next start removes it, and only it.
    void newNameSaveIsTidiedAtStart_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("copying") << "copy-file:2";
        QTest::newRow("copied, not yet listed") << "save-mark";
    }
    void newNameSaveIsTidiedAtStart()
    {
        QFETCH(QString, step);
        const QString root = vxltest::makeTempDir("newname");
        const QString worldPath = root + "/New World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(working, "NEW");
        QVERIFY(vxltest::writeFile(root + "/New World.txt", "the user's notes"));
        QVERIFY(vxltest::writeFile(root + "/.Other.part-0a1b2c3d4e5f/level.dat", "another world's"));
        QVERIFY(runKilled("killedReplace", step, {working, worldPath, "exchange"}).crashed);
        const QStringList left = QDir(root).entryList({".New World.part-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(left.size(), 1);

        QCOMPARE(SaveLeftovers::tidyRecorded(), QStringList {root + "/" + left.first()});
        QCOMPARE(vxltest::pythonTree(root), QStringList({".Other.part-0a1b2c3d4e5f/",
                                                         ".Other.part-0a1b2c3d4e5f/level.dat=another world's",
                                                         "New World.txt=the user's notes"}));
        QVERIFY(SaveLeftovers::tidyRecorded().isEmpty());
    }

    // A save to a new name (a console save folder made afresh) killed once
    // its verified copy was listed complete, before it took its backup name:
    // nobody may open that name again, so the next start gives the copy that
    // name and names it.
    void newNameSaveKeptIsNamedAtStart()
    {
        const QString root = vxltest::makeTempDir("newname3");
        const QString worldPath = root + "/New World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(working, "NEW");
        QVERIFY(runKilled("killedReplace", "save-name", {working, worldPath, "exchange"}).crashed);
        QCOMPARE(QDir(root).entryList({".New World.part-*"}, QDir::Dirs | QDir::Hidden).size(), 1);
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        QVERIFY(SaveLeftovers::tidyRecorded().isEmpty());
        QCOMPARE(withoutId(vxltest::pythonTree(worldPath + "_VXLbackup")), vxltest::folderTree(working));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".New World.VXLjournal", "New World_VXLbackup"}));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().first().toString().contains(worldPath + "_VXLbackup"),
                 qPrintable(notes.first().first().toString()));
    }

    // A save over a Bedrock world killed while it copies the world's
    // database: the copy holds a "db" folder and no level.dat, which is no
    // world. The next open removes it and says so; nothing calls it a world
    // folder, and the world is as it was.
    void bedrockCopyCutInItsDatabase()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString archive = data + "/worlds/example3.mcworld";
        if (!QFileInfo::exists(archive))
            QSKIP("no Bedrock world in the test data");
        const QString root = vxltest::makeTempDir("bedrockcut");
        const QString worldPath = root + "/Dest";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        for (const QString& folder : {worldPath, working})
            QCOMPARE(vxltest::runPython("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n"
                                        "print('ok')",
                                        {archive, folder})
                         .trimmed(),
                     QByteArray("ok"));
        QVERIFY(QFileInfo(worldPath + "/db").isDir() && QFileInfo::exists(worldPath + "/level.dat"));
        // The files beside the database are copied first, then the database,
        // then level.dat.
        int beside = 0;
        for (QDirIterator it(working, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString name = it.next().mid(working.size() + 1);
            beside += name.startsWith("db/") || name.startsWith("level.dat") ? 0 : 1;
        }
        QVERIFY(QDir(working + "/db").entryList(QDir::Files).size() > 2);
        const QStringList before = vxltest::pythonDigests(worldPath);

        const QString step = QStringLiteral("copy-file:%1").arg(beside + 2);
        QVERIFY(runKilled("killedReplace", step, {working, worldPath, "exchange"}).crashed);
        const QStringList left = QDir(root).entryList({".Dest.part-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFileInfo(root + "/" + left.first() + "/db").isDir());
        QVERIFY(!QFileInfo::exists(root + "/" + left.first() + "/level.dat"));

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(worldPath);
        QCOMPARE(found.removed, QStringList {root + "/" + left.first()});
        QVERIFY(found.complete.isEmpty() && found.unfinished.isEmpty());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"Dest"});
        QCOMPARE(vxltest::pythonDigests(worldPath), before);
        QStringList said;
        for (const QList<QVariant>& note : qAsConst(notes))
            said << note.first().toString();
        QCOMPARE(said.filter(left.first()).size(), 1);
        QVERIFY2(said.filter("world folder").isEmpty(), qPrintable(said.join('|')));
    }

    // Two saves cut short before their swaps, and a third after the user
    // deleted the first: the newest is offered first, whatever its number.
    void newestUnfinishedFirst()
    {
        const QString root = vxltest::makeTempDir("newest");
        const QString worldPath = root + "/My World";
        makeWorld(worldPath, "OLD");
        QStringList workings;
        for (const char* tag : {"FIRST", "SECOND", "THIRD"}) {
            workings << vxltest::makeTempDir("ws") + "/WORLD";
            makeWorld(workings.last(), tag);
        }
        QVERIFY(runKilled("killedReplace", "replace-swap", {workings.at(0), worldPath, "exchange"}).crashed);
        QVERIFY(runKilled("killedReplace", "replace-swap", {workings.at(1), worldPath, "exchange"}).crashed);
        QCOMPARE(SaveLeftovers::tidy(worldPath).unfinished,
                 QStringList({worldPath + "_VXLbackup1", worldPath + "_VXLbackup"}));
        QVERIFY(QDir(worldPath + "_VXLbackup").removeRecursively());
        QVERIFY(runKilled("killedReplace", "replace-swap", {workings.at(2), worldPath, "exchange"}).crashed);
        const QStringList unfinished = SaveLeftovers::tidy(worldPath).unfinished;
        QCOMPARE(unfinished, QStringList({worldPath + "_VXLbackup", worldPath + "_VXLbackup1"}));
        QCOMPARE(withoutId(vxltest::pythonTree(unfinished.first())), vxltest::folderTree(workings.at(2)));
    }

    // A save to a new name killed just before its verified copy takes the
    // name: the copy stays, named, and the next save to that name goes
    // through beside it.
    void newNameSaveKilledBeforeItsName()
    {
        const QString root = vxltest::makeTempDir("newname2");
        const QString worldPath = root + "/New World";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(working, "NEW");
        const QStringList newTree = vxltest::folderTree(working);
        QVERIFY(runKilled("killedReplace", "replace-rename-in", {working, worldPath, "exchange"}).crashed);
        QVERIFY(!QFileInfo::exists(worldPath));
        const SaveLeftovers::Found found = SaveLeftovers::tidy(worldPath);
        QCOMPARE(found.unfinished, QStringList {worldPath + "_VXLbackup"});
        const QStringList copyTree = vxltest::pythonTree(worldPath + "_VXLbackup");
        QCOMPARE(withoutId(copyTree), newTree);

        QCOMPARE(runKilled("killedReplace", "", {working, worldPath, "exchange"}).exitCode, 0);
        QCOMPARE(vxltest::pythonTree(worldPath), newTree);
        QCOMPARE(vxltest::pythonTree(worldPath + "_VXLbackup"), copyTree);
    }

    void inPlaceWrite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("step");
        QTest::newRow("region chunk, killed before its rename") << "region" << "part";
        QTest::newRow("region chunk, not killed") << "region" << "";
        QTest::newRow("level.dat, killed before its rename") << "level" << "part";
        QTest::newRow("level.dat, not killed") << "level" << "";
    }

    // A file written whole into a world in place (no stage) and killed once
    // its temporary file exists leaves that file recorded in the world's
    // journal; the next tidy removes it and ends the journal. The world is
    // as before (killed) or as after, as python3 reads the region header;
    // a user's own file at a temporary-looking name stays.
    void inPlaceWrite()
    {
        QFETCH(QString, file);
        QFETCH(QString, step);
        const bool killed = !step.isEmpty();
        const QString root = vxltest::makeTempDir("inplacewrite");
        const QString world = root + "/w";
        {
            JavaWorld made(world, true);
            QVERIFY(made.writeFile("level.dat", "OLD level", true));
            QVERIFY(made.writeFile("region/r.0.0.mca/:CHUNK/0,0", chunkRecord(30, 'o'), true));
            QVERIFY(made.flush());
        }
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        const QString usersRegion = world + "/region/.r.0.0.mca.part-0123456789ab";
        const QString usersLevel = world + "/.level.dat.part-abcdef012345";
        QVERIFY(vxltest::writeFile(usersRegion, "the user's own"));
        QVERIFY(vxltest::writeFile(usersLevel, "the user's own"));

        const Killed run = runKilled("killedInPlaceWrite", step, {world, file});
        QCOMPARE(run.crashed, killed);
        if (killed) {
            // The journal names one temporary file beside the target, and it
            // exists, as python3 reads it.
            const QByteArray listed = vxltest::runPython(
                "import os,sys\n"
                "lines=open(sys.argv[1]).read().split('\\n')\n"
                "assert lines[0]=='VXLjournal 1', lines\n"
                "for l in lines[1:-1]:\n"
                "  kind,path,identity=l.split('\\t')\n"
                "  assert kind=='made' and '.part-' in path, l\n"
                "  print(os.path.dirname(path), os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]),path)))\n",
                {SaveJournal::path(world)});
            QCOMPARE(listed, QByteArray(file == "region" ? "w/region True\n" : "w True\n"));
        } else {
            QCOMPARE(run.exitCode, 0);
            QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        }

        SaveLeftovers::tidy(world);
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"w"});
        QCOMPARE(QDir(world).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList {".level.dat.part-abcdef012345", "level.dat", "region"}));
        QCOMPARE(QDir(world + "/region").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList {".r.0.0.mca.part-0123456789ab", "r.0.0.mca"}));
        QCOMPARE(readWholeFile(usersRegion), QByteArray("the user's own"));
        QCOMPARE(readWholeFile(usersLevel), QByteArray("the user's own"));
        // Each chunk the region header names: its payload's length and
        // first byte, by python3's reading of the format.
        const QByteArray chunks = vxltest::runPython(
            "import sys,struct\n"
            "d=open(sys.argv[1],'rb').read()\n"
            "for i in (0,1):\n"
            "  loc=struct.unpack('>I',d[4*i:4*i+4])[0]\n"
            "  off,count=loc>>8,loc&255\n"
            "  if not off: print(i,'absent'); continue\n"
            "  n,kind=struct.unpack('>IB',d[off*4096:off*4096+5])\n"
            "  assert kind==2 and n+4<=count*4096, (n,kind,count)\n"
            "  print(i,n-1,chr(d[off*4096+5]))\n",
            {world + "/region/r.0.0.mca"});
        const bool changed = !killed && file == "region";
        QCOMPARE(chunks, QByteArray(changed ? "0 30 o\n1 20 n\n" : "0 30 o\n1 absent\n"));
        QCOMPARE(readWholeFile(world + "/level.dat"),
                 QByteArray(!killed && file == "level" ? "NEW level" : "OLD level"));
    }

    void pack_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("first entry") << "pack-file:1";
        QTest::newRow("fourth entry") << "pack-file:4";
        QTest::newRow("rename") << "pack-rename";
    }

    // A save into an existing archive killed at any step leaves the old
    // archive byte for byte; the next open removes the partial archive.
    void pack()
    {
        QFETCH(QString, step);
        const QString root = vxltest::makeTempDir("pack");
        const QString world = vxltest::makeTempDir("packed") + "/w";
        makeWorld(world, "NEW");
        const QString archive = root + "/w.mcworld";
        QVERIFY(vxltest::writeFile(archive, "OLD ARCHIVE"));
        const Killed run = runKilled("killedPack", step, {world, archive});
        QVERIFY(run.crashed);
        QCOMPARE(readWholeFile(archive), QByteArray("OLD ARCHIVE"));
        const SaveLeftovers::Found found = SaveLeftovers::tidy(archive);
        QCOMPARE(found.removed.size(), 1);
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {"w.mcworld"});
    }

    void inPlaceSave_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("becomesNew");
        QTest::newRow("first file recorded, not yet written") << "stage-record:1" << false;
        QTest::newRow("first file written") << "stage-write:1" << false;
        QTest::newRow("last file written") << "stage-write:3" << false;
        QTest::newRow("first rename") << "stage-rename:1" << true;
        QTest::newRow("second rename") << "stage-rename:2" << true;
        QTest::newRow("third rename") << "stage-rename:3" << true;
        QTest::newRow("journal removal") << "stage-journal" << true;
    }

    // An in-place save of a Java Edition world killed at any write or
    // rename: once the next open has tidied, the world is wholly old (the
    // journal was not yet written) or wholly new (it was: the renames are
    // finished), never half of each.
    void inPlaceSave()
    {
        QFETCH(QString, step);
        QFETCH(bool, becomesNew);
        const QString root = vxltest::makeTempDir("inplace");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const QStringList oldTree = vxltest::folderTree(world);
        const QString scratch = vxltest::makeTempDir("expected") + "/w";
        makeWorld(scratch, "NEW");
        const QStringList newTree = vxltest::folderTree(scratch);

        const Killed run = runKilled("killedInPlaceSave", step, {world});
        QVERIFY(run.crashed);
        if (step.startsWith("stage-record")) {
            // The journal names the file on the disk before it exists, as
            // python3 reads it.
            const QByteArray read = vxltest::runPython(
                "import os,sys\n"
                "lines=open(sys.argv[1]).read().split('\\n')\n"
                "assert lines[0]=='VXLjournal 1', lines\n"
                "for l in lines[1:-1]:\n"
                "  kind,path,identity=l.split('\\t')\n"
                "  assert kind=='made' and '/.' in path and '.part-' in path, l\n"
                "  print(os.path.exists(os.path.join(os.path.dirname(sys.argv[1]),path)))\n",
                {SaveJournal::path(world)});
            QCOMPARE(read, QByteArray("False\n"));
        }
        SaveLeftovers::tidy(world);
        QCOMPARE(vxltest::folderTree(world), becomesNew ? newTree : oldTree);
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {"w"});
    }

    // A world on an exFAT drive, which numbers its files anew at every
    // mount and has neither hard links nor modes. A save through a copy killed
    // before its swap, then an in-place save killed between its renames,
    // each followed by a re-plug: every open after says where the saves
    // stand, offers the copy only while it is the save that did not finish,
    // and removes nothing of the user's.
    void savesOnAnExfatDrive()
    {
        vxltest::ExfatDisk disk(32 << 20);
        if (!disk.valid())
            QSKIP("no exFAT drive can be mounted here (FUSE, a loop device, mkfs.exfat or mount.exfat-fuse missing, "
                  "or mounting refused)");
        const QString worldPath = disk.path() + "/My World";
        const QString copy = worldPath + "_VXLbackup";
        const QString working = vxltest::makeTempDir("ws") + "/WORLD";
        makeWorld(worldPath, "OLD");
        makeWorld(working, "NEW");
        const QStringList oldTree = vxltest::folderTree(worldPath);
        const QStringList newTree = vxltest::folderTree(working);

        QVERIFY(runKilled("killedReplace", "replace-swap", {working, worldPath, "exchange"}).crashed);
        QVERIFY(disk.remount());
        SaveLeftovers::Found found = SaveLeftovers::tidy(worldPath);
        QCOMPARE(found.unfinished, QStringList {copy});
        QVERIFY(found.complete.isEmpty() && found.unknown.isEmpty() && found.removed.isEmpty());
        QCOMPARE(vxltest::pythonTree(worldPath), oldTree);
        const QStringList copyTree = vxltest::pythonTree(copy);
        QCOMPARE(withoutId(copyTree), newTree);

        QVERIFY(runKilled("killedInPlaceSave", "stage-rename:2", {worldPath}).crashed);
        QVERIFY(QFileInfo::exists(SaveJournal::path(worldPath)));
        QVERIFY(disk.remount());
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        found = SaveLeftovers::tidyAndTell(worldPath);
        QCOMPARE(found.finished.size(), 2);
        QVERIFY(found.lost.isEmpty() && found.changed.isEmpty() && found.notFinished.isEmpty());
        QCOMPARE(vxltest::pythonTree(worldPath), newTree);
        // The journal lists nothing but the copy it keeps.
        QVERIFY(keptJournal(worldPath, QFileInfo(SaveJournal::path(worldPath)).fileName(), {copy}));
        // The finished save superseded the copy: kept, no longer offered.
        QVERIFY(found.unfinished.isEmpty());
        QCOMPARE(found.complete, QStringList {copy});
        QStringList said;
        for (const QList<QVariant>& note : qAsConst(notes))
            said << note.first().toString();
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.at(0).startsWith("SUCCESS-A save of this world that was cut short has been finished"),
                 qPrintable(said.join('|')));
        QVERIFY2(said.at(1).startsWith("SUCCESS-") && said.at(1).contains(copy), qPrintable(said.join('|')));

        // Plugged in once more: nothing left to do, and the copy as it was.
        QVERIFY(disk.remount());
        found = SaveLeftovers::tidy(worldPath);
        QVERIFY(found.finished.isEmpty() && found.removed.isEmpty() && found.unfinished.isEmpty());
        QCOMPARE(found.complete, QStringList {copy});
        QCOMPARE(vxltest::pythonTree(copy), copyTree);
        QCOMPARE(vxltest::pythonTree(worldPath), newTree);
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".My World.VXLjournal", "My World", "My World_VXLbackup"}));
    }

    void inPlaceSaveThenWorldChanges_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("aside"); // what the unfinished save left, kept aside
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("first rename") << "stage-rename:1"
                                      << QStringList {"data/", "data/map_0.dat=NEW map", "level.dat=NEW level",
                                                      "region/", "region/r.0.0.mca=NEW region"}
                                      << QStringList {"level.dat", "region/r.0.0.mca"};
        QTest::newRow("second rename") << "stage-rename:2"
                                       << QStringList {"data/", "data/map_0.dat=NEW map", "region/",
                                                       "region/r.0.0.mca=NEW region"}
                                       << QStringList {"region/r.0.0.mca"};
    }

    // An in-place save killed after its journal, then the game writes
    // level.dat and the region file before the world is opened again: the
    // next open keeps the game's world as it is and puts the save's files
    // beside it under a name of their own, and says so.
    void inPlaceSaveThenWorldChanges()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, aside);
        QFETCH(QStringList, changed);
        const QString root = vxltest::makeTempDir("changed");
        const QString world = root + "/w";
        makeWorld(world, "OLD");
        const Killed run = runKilled("killedInPlaceSave", step, {world});
        QVERIFY(run.crashed);
        QVERIFY(vxltest::writeFile(world + "/level.dat", "GAME level, later"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "GAME region, later"));
        const QStringList gameTree = vxltest::pythonTree(world).filter(QRegularExpression("^(?!.*\\.part-)"));

        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        const SaveLeftovers::Found found = SaveLeftovers::tidyAndTell(world);
        QCOMPARE(found.changed, changed);
        QVERIFY(found.finished.isEmpty());
        QCOMPARE(found.keptAside, root + "/w_VXLunsaved");
        QCOMPARE(vxltest::pythonTree(world), gameTree);
        QCOMPARE(vxltest::pythonTree(found.keptAside), aside);
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
        QCOMPARE(notes.size(), 1);
        const QString note = notes.first().first().toString();
        QVERIFY2(note.startsWith("ERROR-") && note.contains(found.keptAside), qPrintable(note));
        // The next open finds nothing more to do.
        const SaveLeftovers::Found again = SaveLeftovers::tidy(world);
        QVERIFY(again.changed.isEmpty() && again.removed.isEmpty());
        QCOMPARE(vxltest::pythonTree(found.keptAside), aside);
    }
};

VXL_TEST_MAIN(TestSaveKill)
#include "tst_savekill.moc"
