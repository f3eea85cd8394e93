/*
 * Qt Test checks for small conversion helpers and records: half-up rounding, little-endian reads
 * at an offset, the default ConversionOptions, and the BlockTags accessors over a packed 64-bit
 * tag. It also checks that ConversionContext and ConversionOptions survive a QVariant round trip
 * as named meta types, and the shape of a ConversionTargets record. The rounding slot is
 * data-driven: its _data slot declares the columns and rows, and the test slot fetches one row per
 * run. Each slot builds its own values and needs no shared state, except that the meta-type slot
 * registers the types before looking them up.
 */
#include "chunk/blocktags.h"
#include "chunk/chunkmetatypes.h"
#include "chunk/conversionoptions.h"
#include "chunk/conversiontargets.h"
#include "chunk/roundhalfup.h"
#include "lua/conversioncontext.h"
#include "nbt/bytehelpers.h"
#include "testsupport.h"

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_conversionrecords {

class TestConversionRecords : public QObject
{
    Q_OBJECT
private slots:
    // The rows cover both signs. Halves go toward positive infinity, so 12.5 gives 13 but -12.5
    // gives -12 and -0.5 gives 0, while -12.6 still goes down to -13.
    void roundHalfUpRoundsHalvesUpwards_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("12.5") << 12.5 << 13;
        QTest::newRow("-12.5") << -12.5 << -12;
        QTest::newRow("-12.6") << -12.6 << -13;
        QTest::newRow("-12.4") << -12.4 << -12;
        QTest::newRow("0.49") << 0.49 << 0;
        QTest::newRow("-0.5") << -0.5 << 0;
        QTest::newRow("7") << 7.0 << 7;
    }

    void roundHalfUpRoundsHalvesUpwards()
    {
        QFETCH(double, value);
        QFETCH(int, expected);
        QCOMPARE(roundHalfUp(value), expected);
    }

    void readUInt32LEReadsAtAnOffset()
    {
        // Bytes 1 to 4 hold 0x12345678 stored low byte first. Reading at offset 2 moves the window
        // one byte, so the trailing FF becomes the high byte: 0xFF123456.
        const QByteArray b = QByteArray::fromHex("AA" "78563412" "FF");
        QCOMPARE(readUInt32LE(b, 1), 0x12345678u);
        QCOMPARE(readUInt32LE(b, 2), 0xFF123456u);
    }

    void defaultOptions()
    {
        const ConversionOptions o;
        QVERIFY(o.overworld && o.nether && o.theEnd);
        QVERIFY(o.entities && o.tileEntities && o.tileTicks);
        QVERIFY(o.skipProtoChunks && o.mixedComp && o.addBedrock);
        QVERIFY(!o.raise && !o.centerOnSpawn);
        QCOMPARE(o.offsetX, 0);
        QCOMPARE(o.offsetZ, 0);
        QCOMPARE(o.gamemode, -1);
        QCOMPARE(o.difficulty, -1);
        QCOMPARE(o.scale, 1.0);
        QCOMPARE(o.minY, -64);
        QCOMPARE(o.maxY, 320);
    }

    // Both records cross threads in queued signals and reach scripts as
    // named meta types; a copy is independent of its source.
    void recordsTravelAsMetaTypes()
    {
        // Registration has to come before the name lookups, which would otherwise return
        // UnknownType.
        registerConversionMetaTypes();
        QVERIFY(QMetaType::type("ConversionContext") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("ConversionOptions") != QMetaType::UnknownType);
        ConversionContext c;
        c.editionOut = 1;
        c.xOffset = -3;
        c.currentTime = 0x123456789All;
        const QVariant v = QVariant::fromValue(c);
        // The source is changed after it is wrapped, yet the read-back value still shows -3, so
        // the QVariant keeps its own copy.
        c.xOffset = 9;
        const ConversionContext back = v.value<ConversionContext>();
        QCOMPARE(back.editionOut, 1);
        QCOMPARE(back.xOffset, -3);
        QCOMPARE(back.currentTime, 0x123456789All);
        // gamemode is never set here, so -1 is what a fresh context starts with.
        QCOMPARE(back.gamemode, -1);

        ConversionOptions o;
        o.offsetX = 12;
        o.scale = 0.25;
        const ConversionOptions copy = QVariant::fromValue(o).value<ConversionOptions>();
        QCOMPARE(copy.offsetX, 12);
        QCOMPARE(copy.scale, 0.25);

        ConversionTargets targets;
        targets.versions << versionInfoFromNumber(0, 3837) << versionInfoFromNumber(0, 2586);
        targets.tables.resize(2);
        QCOMPARE(targets.versions.at(1).formatId, quint8(1));
        // The two default tables come from resize; a lookup of "blocks" in them yields null.
        QVERIFY(targets.tables.at(0).value("blocks") == nullptr);
    }

    void tagBits()
    {
        using namespace BlockTags;
        // Byte 6 examples as the block database packs them.
        QCOMPARE(opaqueFaces(60), quint8(FACE_NORTH | FACE_SOUTH | FACE_WEST | FACE_EAST));
        QVERIFY(emitsLight(199));
        QCOMPARE(emission(199), 7);
        QCOMPARE(opaqueFaces(199), quint8(FACE_ALL));
        QVERIFY(diffusesSkyLight(65));
        QVERIFY(!emitsLight(65));
        QCOMPARE(opaqueFaces(65), quint8(0));
        QCOMPARE(opaqueFaces(128 + 3), quint8(0));

        // Flags go in the top byte, the light byte sits just below it, a rule byte 0x81 goes in
        // byte 1 and a plain code 0x05 in byte 0.
        const quint64 tags = (quint64(FLAG_WATERLOGGED | FLAG_SOLID) << 56) | (quint64(199) << 48)
                             | (quint64(0x81) << 8) | 0x05;
        QVERIFY(isAlwaysWaterlogged(tags));
        QCOMPARE(lightByte(tags), quint8(199));
        QCOMPARE(flags(tags) & FLAG_SOLID, int(FLAG_SOLID));
        QCOMPARE(neighbourRule(tags, 0), quint8(0)); // a plain tag code, no rule
        // Byte 1 is returned exactly as packed.
        QCOMPARE(neighbourRule(tags, 1), quint8(0x81));
        QVERIFY(hasNeighbourRules(tags));
        // 0x80 in the light byte alone does not count as a neighbour rule.
        QVERIFY(!hasNeighbourRules(quint64(0x80) << 48)); // byte 6 is not a rule byte
        QVERIFY(!isAlwaysWaterlogged(quint64(FLAG_SOLID) << 56));
    }
};

} // namespace tst_conversionrecords

VXL_TEST_MAIN(tst_conversionrecords::TestConversionRecords)
#include "tst_conversionrecords.moc"
