#include "testsupport.h"
#include "converter/ps3saveregions.h"

#include <QtTest>

class TestPS3SaveRegions : public QObject
{
    Q_OBJECT
private slots:
    void regionTable_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folderName");
        QTest::newRow("0") << 0 << "US Digital (NPUB)" << "NPUB31419--240131235959";
        QTest::newRow("1") << 1 << "US Disc (BLUS)" << "BLUS31426--240131235959";
        QTest::newRow("2") << 2 << "EU Digital (NPEB)" << "NPEB01899--240131235959";
        QTest::newRow("3") << 3 << "EU Disc (BLES)" << "BLES01976--240131235959";
        QTest::newRow("4") << 4 << "JP Digital (NPJB)" << "NPJB00539--240131235959";
    }

    // Each region's list text and save folder name; a folder name read back
    // as SAVEDATA_DIRECTORY gives the same region.
    void regionTable()
    {
        QFETCH(int, region);
        QFETCH(QString, text);
        QFETCH(QString, folderName);
        const QDateTime stamp(QDate(2024, 1, 31), QTime(23, 59, 59));
        QCOMPARE(PS3SaveRegions::displayText(region), text);
        const QString name = PS3SaveRegions::saveFolderName(region, stamp);
        QCOMPARE(name, folderName);
        QCOMPARE(PS3SaveRegions::fromSaveDirectory(name.toUtf8()), region);
        QCOMPARE(PS3SaveRegions::fromSetting(QString::number(region)), region);
    }

    void storedSettingOutsideTheTableIsRegionZero_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("-1") << "-1";
        QTest::newRow("5") << "5";
        QTest::newRow("10") << "10";
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
    }

    void storedSettingOutsideTheTableIsRegionZero()
    {
        QFETCH(QString, stored);
        QCOMPARE(PS3SaveRegions::fromSetting(stored), 0);
    }

    void indexOutsideTheTableHasNoTextOrPrefix()
    {
        for (int region : {-1, PS3SaveRegions::count}) {
            QVERIFY(PS3SaveRegions::displayText(region).isEmpty());
            QVERIFY(PS3SaveRegions::folderPrefix(region).isEmpty());
        }
    }

    void saveDirectoryDecidesByItsCode_data()
    {
        QTest::addColumn<QByteArray>("directory");
        QTest::addColumn<int>("region");
        QTest::newRow("code alone") << QByteArray("BLES") << 3;
        QTest::newRow("other digits") << QByteArray("BLUS99999--240101000000") << 1;
        QTest::newRow("unknown") << QByteArray("ABCD1") << -1;
        QTest::newRow("lower case") << QByteArray("npub31419--240101000000") << -1;
        QTest::newRow("too short") << QByteArray("NPU") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void saveDirectoryDecidesByItsCode()
    {
        QFETCH(QByteArray, directory);
        QFETCH(int, region);
        QCOMPARE(PS3SaveRegions::fromSaveDirectory(directory), region);
    }
};

VXL_TEST_MAIN(TestPS3SaveRegions)
#include "tst_ps3saveregions.moc"
