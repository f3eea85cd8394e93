// Files of a world changed together: what a commit does to a journal an
// earlier save left that could not be finished yet.

#include "save/killpoint.h"
#include "save/savejournal.h"
#include "save/saveleftovers.h"
#include "save/stagedwrites.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>

class TestStagedWrites : public QObject
{
    Q_OBJECT

private slots:
    // An earlier in-place save cut short after its journal was written: its
    // new "a.dat" waits under its temporary name. A stage of the same world
    // that commits nothing (nothing of the world changed since the open)
    // leaves that journal as it is, so that the next tidy still finishes
    // the earlier save rather than leave its file orphaned and the world
    // without it.
    void commitOfNothingKeepsAnEarlierJournal()
    {
        const QString root = vxltest::makeTempDir("stageempty");
        const QString world = root + "/w";
        const QString temp = world + "/.a.dat.part-0123456789ab";
        QVERIFY(vxltest::writeFile(world + "/a.dat", "old a"));
        QVERIFY(vxltest::writeFile(temp, "new a"));
        const QByteArray journal = "VXLjournal 1\nrename\tw/.a.dat.part-0123456789ab\tw/a.dat\t"
                                   + SaveJournal::fileState(world + "/a.dat").toUtf8() + "\t-\t"
                                   + SaveJournal::fileState(temp).toUtf8() + "\n";
        QVERIFY(vxltest::writeFile(SaveJournal::path(world), journal));

        {
            StagedWrites stage(world);
            QVERIFY2(stage.commit(), qPrintable(stage.error()));
            QCOMPARE(stage.error(), QString());
        }
        // The journal as python3 reads it: still the earlier save's rename.
        QCOMPARE(vxltest::runPython("import sys\n"
                                    "print(sum(l.startswith('rename\\t') for l in open(sys.argv[1])))\n",
                                    {SaveJournal::path(world)})
                     .trimmed(),
                 QByteArray("1"));

        const SaveLeftovers::Found found = SaveLeftovers::tidy(world);
        QCOMPARE(found.finished, QStringList {world + "/a.dat"});
        QCOMPARE(vxltest::pythonTree(world), QStringList {"a.dat=new a"});
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }

    // An earlier save renamed level.dat in and was cut short before its
    // region file; a commit sets that journal aside, which puts the old
    // level.dat back through its second name. When this commit then stops
    // at its second rename, it puts back what level.dat held after the
    // setting aside, not the unfinished save's file: the world is wholly as
    // it was before both saves.
    void undoAfterAnEarlierJournalWasSetAside()
    {
        const QString root = vxltest::makeTempDir("stageaside");
        const QString world = root + "/w";
        QVERIFY(vxltest::writeFile(world + "/level.dat", "new level"));
        QVERIFY(vxltest::writeFile(world + "/.level.dat.part-0000000000a1", "old level"));
        QVERIFY(vxltest::writeFile(world + "/region/r.0.0.mca", "old region"));
        QVERIFY(vxltest::writeFile(world + "/region/.r.0.0.mca.part-0000000000a2", "new region"));
        const QByteArray journal = "VXLjournal 1\n"
                                   "rename\tw/.level.dat.part-0000000000a0\tw/level.dat\t"
                                   + SaveJournal::dataState("old level").toUtf8()
                                   + "\tw/.level.dat.part-0000000000a1\t" + SaveJournal::dataState("new level").toUtf8()
                                   + "\nrename\tw/region/.r.0.0.mca.part-0000000000a2\tw/region/r.0.0.mca\t"
                                   + SaveJournal::dataState("old region").toUtf8() + "\t-\t"
                                   + SaveJournal::dataState("new region").toUtf8() + "\n";
        QVERIFY(vxltest::writeFile(SaveJournal::path(world), journal));

        int renames = 0;
        setKillPointHookForTesting([&renames](const char* step, const QString& target) {
            if (qstrcmp(step, "stage-rename") == 0 && ++renames == 2)
                QDir().mkpath(target + "/inside");
            return 0;
        });
        bool committed = true;
        {
            StagedWrites stage(world);
            QVERIFY(stage.write(world + "/level.dat", "newest level"));
            QVERIFY(stage.write(world + "/extra.dat", "extra"));
            committed = stage.commit();
            QVERIFY2(stage.error().contains("could not be replaced"), qPrintable(stage.error()));
            QVERIFY(!stage.changedWorld());
        }
        setKillPointHookForTesting({});
        QVERIFY(!committed);
        QCOMPARE(vxltest::pythonTree(world), QStringList({"extra.dat/", "extra.dat/inside/", "level.dat=old level",
                                                          "region/", "region/r.0.0.mca=old region"}));
        QCOMPARE(vxltest::pythonTree(root + "/w_VXLunsaved"),
                 QStringList({"level.dat=new level", "region/", "region/r.0.0.mca=new region"}));
        QVERIFY(!QFileInfo::exists(SaveJournal::path(world)));
    }
};

VXL_TEST_MAIN(TestStagedWrites)
#include "tst_stagedwrites.moc"
