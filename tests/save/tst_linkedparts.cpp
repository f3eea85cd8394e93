// The parts a world's links lead to, kept in a copy of the world: a part
// goes into the copy only whole, and the copy's link goes only once the
// part has arrived.

#include "save/linkedparts.h"
#include "save/saveleftovers.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class TestLinkedParts : public QObject
{
    Q_OBJECT

private slots:
    // Kept in a copy that takes it: the part is in the copy in place of its
    // link, and nothing is left beside the world's part.
    void partGoesIntoTheCopy()
    {
        const QString root = vxltest::makeTempDir("keepin");
        const QString outside = vxltest::makeTempDir("keepout");
        const QString world = root + "/w";
        const QString copy = root + "/copy";
        QVERIFY(vxltest::writeFile(outside + "/elsewhere/r.0.0.mca", "OLD region"));
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD level"));
        QVERIFY(QFile::link(outside + "/elsewhere", world + "/region"));
        QVERIFY(vxltest::writeFile(copy + "/level.dat", "NEW level"));
        QVERIFY(vxltest::writeFile(copy + "/region/r.0.0.mca", "NEW region"));

        LinkedParts links(world);
        QCOMPARE(links.links(), QStringList {"region"});
        QCOMPARE(links.stage(copy, root + "/w_VXLbackup"), QString());
        QVERIFY(QFileInfo(copy + "/region").isSymLink());
        QCOMPARE(links.keepIn(copy), QStringList());
        QCOMPARE(vxltest::pythonTreeThroughLinks(copy),
                 QStringList({"level.dat=NEW level", "region/", "region/r.0.0.mca=NEW region"}));
        QCOMPARE(vxltest::pythonTree(outside), QStringList({"elsewhere/", "elsewhere/r.0.0.mca=OLD region"}));
        QVERIFY(!QFileInfo::exists(LinkedParts::journalPath(world)));
    }

    // A part that cannot go into the copy (the copy's folder is read-only)
    // stays where it was staged, whole, and is named; the copy keeps its
    // link rather than lose it first; the world's part is as it was; and a
    // later tidy of the world leaves the saved part alone.
    void partThatCannotGoInStays()
    {
        const QString root = vxltest::makeTempDir("keepstuck");
        const QString outside = vxltest::makeTempDir("keepstuckout");
        const QString world = root + "/w";
        const QString copy = root + "/copy";
        QVERIFY(vxltest::writeFile(outside + "/elsewhere/r.0.0.mca", "OLD region"));
        QVERIFY(vxltest::writeFile(world + "/level.dat", "OLD level"));
        QVERIFY(QFile::link(outside + "/elsewhere", world + "/region"));
        QVERIFY(vxltest::writeFile(copy + "/level.dat", "NEW level"));
        QVERIFY(vxltest::writeFile(copy + "/region/r.0.0.mca", "NEW region"));

        LinkedParts links(world);
        QCOMPARE(links.stage(copy, root + "/w_VXLbackup"), QString());
        const QStringList staged = QDir(outside).entryList({".elsewhere.part-*"}, QDir::Dirs | QDir::Hidden);
        QCOMPARE(staged.size(), 1);
        const QString part = outside + "/" + staged.first();
        QStringList left;
        {
            const vxltest::ReadOnlyFolder readOnly(copy);
            if (!readOnly.reason().isEmpty())
                QSKIP(qPrintable("The copy cannot be made read-only: " + readOnly.reason()));
            left = links.keepIn(copy);
        }
        QCOMPARE(left, QStringList {part});
        QVERIFY(QFileInfo(copy + "/region").isSymLink());
        QCOMPARE(vxltest::pythonTree(part), QStringList {"r.0.0.mca=NEW region"});
        QCOMPARE(vxltest::pythonTree(outside + "/elsewhere"), QStringList {"r.0.0.mca=OLD region"});
        QVERIFY(!QFileInfo::exists(LinkedParts::journalPath(world)));

        SaveLeftovers::tidyRecorded();
        SaveLeftovers::tidy(world);
        QCOMPARE(vxltest::pythonTree(part), QStringList {"r.0.0.mca=NEW region"});
    }
};

VXL_TEST_MAIN(TestLinkedParts)
#include "tst_linkedparts.moc"
