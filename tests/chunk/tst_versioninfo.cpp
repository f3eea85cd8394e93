/*
 * Tests how version descriptors are looked up by number and by name for each edition, how Bedrock
 * fields step at their thresholds, and the helpers that list editions and version names.
 * descriptors() builds a VersionInfo either from a quoted name with the quotes removed or from a
 * plain number. It then copies the fields into a hash keyed by name and checks each "field=value"
 * pair of its row. A row checks only the fields it names. bedrockThresholds() reads one Bedrock
 * field just below and at each step.
 */
#include "chunk/versioninfo.h"
#include "testsupport.h"

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_versioninfo {


class TestVersionInfo : public QObject
{
    Q_OBJECT
private slots:
    // One row per descriptor: "field=value" pairs that must hold.
    void descriptors_data()
    {
        // Edition ids used by the rows: 0 to 4 are named editions, -1 is the render edition, and 5
        // is an edition with no name.
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version"); // a number, or a name in quotes
        QTest::addColumn<QString>("expect");
        // Copies UTF-8 literals into QStrings so each row can be written on one line.
        auto row = [](const char* tag, int e, const char* v, const char* x) {
            QTest::newRow(tag) << e << QString::fromUtf8(v) << QString::fromUtf8(x);
        };
        // Version 0 serves as the baseline row; most other Java rows change one or two of these
        // fields across an adjacent pair of numbers.
        row("java 0", 0, "0", "edition=0 formatId=0 blockFormat=0 biomeFormat=0 heightMapFormat=1 statusFormat=0 lightFormat=0 hasLiquidTicks=0 paddedLongArrays=0 minY=0 version=0 blendingDataVersion=0");
        row("java 1450", 0, "1450", "formatId=0 blockFormat=0 biomeFormat=0");
        row("java 1451", 0, "1451", "formatId=1 blockFormat=2 biomeFormat=0 minY=0");
        row("java 1465", 0, "1465", "biomeFormat=0 heightMapFormat=1 statusFormat=0");
        row("java 1466", 0, "1466", "biomeFormat=1 heightMapFormat=2 statusFormat=1");
        row("java 1482", 0, "1482", "hasLiquidTicks=0");
        row("java 1483", 0, "1483", "hasLiquidTicks=1");
        row("java 1900", 0, "1900", "statusFormat=1");
        row("java 1901", 0, "1901", "statusFormat=2");
        row("java 1907", 0, "1907", "heightMapFormat=2");
        row("java 1908", 0, "1908", "heightMapFormat=3");
        row("java 1918", 0, "1918", "statusFormat=2");
        row("java 1919", 0, "1919", "statusFormat=3");
        row("java 1920", 0, "1920", "lightFormat=0");
        row("java 1921", 0, "1921", "lightFormat=3");
        row("java 2202", 0, "2202", "biomeFormat=1");
        row("java 2203", 0, "2203", "biomeFormat=2");
        row("java 2528", 0, "2528", "paddedLongArrays=0");
        row("java 2529", 0, "2529", "paddedLongArrays=1");
        row("java 2843", 0, "2843", "formatId=1 minY=0 biomeFormat=2");
        row("java 2844", 0, "2844", "formatId=2 minY=-64 biomeFormat=3 blockFormat=2");
        row("java 3457", 0, "3457", "statusFormat=3");
        row("java 3458", 0, "3458", "statusFormat=4 chunkVersion=0 subChunkVersion=0 hasActorsVersion=0");
        // The name keeps its display mark: "1.20.5 (Latest)" must be passed whole to resolve to
        // 3837.
        row("java 1.16.5", 0, "\"1.16.5\"", "version=2586 formatId=1 biomeFormat=2 blockFormat=2");
        row("java 1.20.5", 0, "\"1.20.5 (Latest)\"", "version=3837 formatId=2 minY=-64");
        // An unlisted name still keeps the requested edition, but version falls to 0 and the other
        // fields match the version-0 row.
        row("java unknown name", 0, "\"1.16\"", "edition=0 version=0 formatId=0 heightMapFormat=1");
        // Name matching is case-sensitive, so "(latest)" finds nothing and version becomes 0.
        row("java wrong case", 0, "\"1.16.5 (latest)\"", "version=0");

        // Hex expectations such as blockStateVersion=0x01145003 are read by the "0x" branch of the
        // parser below.
        row("bedrock latest", 1, "\"1.20.80 (Latest)\"", "version=20080000 formatId=3 chunkVersion=40 subChunkVersion=9 blockStateVersion=0x01145003 blendingDataVersion=4 biomeFormat=5 heightMapFormat=5 blockFormat=2 hasActorsVersion=1 actorsVersion=0 minY=0");
        row("bedrock 1.7.1", 1, "\"1.7.1\"", "version=7001000 blockFormat=1 subChunkVersion=8 chunkVersion=8 blockStateVersion=7 blendingDataVersion=-1 biomeFormat=4");
        row("bedrock 4001999", 1, "4001999", "blockFormat=0 subChunkVersion=0");
        row("bedrock 4002000", 1, "4002000", "blockFormat=1 subChunkVersion=8");
        row("bedrock 9000014", 1, "9000014", "blockFormat=1");
        row("bedrock 1.9.0.15", 1, "\"1.9.0.15\"", "blockFormat=1 chunkVersion=10");
        row("bedrock 1.11.0.23", 1, "\"1.11.0.23\"", "blockFormat=1 chunkVersion=13");
        row("bedrock 1.12.1.1", 1, "\"1.12.1.1\"", "blockFormat=1");
        row("bedrock 1.14.60.5", 1, "\"1.14.60.5\"", "blockFormat=2 blockStateVersion=0x010F0000");
        row("bedrock 12999999", 1, "12999999", "blockFormat=1");
        row("bedrock 13000000", 1, "13000000", "blockFormat=2");
        row("bedrock 17041000", 1, "17041000", "subChunkVersion=8");
        row("bedrock 17041001", 1, "17041001", "subChunkVersion=9");
        row("bedrock 18000001", 1, "18000001", "biomeFormat=4 heightMapFormat=4");
        row("bedrock 18000002", 1, "18000002", "biomeFormat=5 heightMapFormat=5");
        row("bedrock 18029999", 1, "18029999", "hasActorsVersion=0");
        row("bedrock 18030000", 1, "18030000", "hasActorsVersion=1");
        // An unlisted Bedrock name gives version 0 and chunkVersion 7, which is also the value
        // just below the first chunk threshold, 4002000.
        row("bedrock unknown name", 1, "\"1.20.80\"", "edition=1 version=0 blockFormat=0 chunkVersion=7");

        row("x360 TU73", 2, "\"TU73 (Latest)\"", "edition=2 version=12 formatId=6 blockFormat=0 minY=0");
        row("ps3 TU68", 3, "\"TU68\"", "version=11 formatId=5");
        // The number 6 on edition 3 gives formatId 4, while TU68, whose version is 11, gives
        // formatId 5.
        row("ps3 6", 3, "6", "formatId=4");
        row("wiiu 7", 4, "7", "edition=4 formatId=5");
        row("render", -1, "\"Renderable\"", "edition=-1 formatId=8 blockFormat=2 biomeFormat=6 heightMapFormat=2 minY=-64 version=0 hasLiquidTicks=0");
        row("render 0", -1, "0", "formatId=8");
        // An unknown number for the render edition keeps edition -1 and gives zeros, unlike
        // version 0, which gives formatId 8.
        row("render 5", -1, "5", "edition=-1 formatId=0 blockFormat=0 minY=0 version=0 biomeFormat=0");
        // An edition without a name ignores a version that Java knows: 2586 still yields version
        // 0.
        row("edition 5", 5, "2586", "edition=5 formatId=0 version=0 blockFormat=0 biomeFormat=0 minY=0");
        row("edition 5 by name", 5, "\"1.16.5\"", "edition=5 version=0 formatId=0");
    }

    void descriptors()
    {
        QFETCH(int, edition);
        QFETCH(QString, version);
        QFETCH(QString, expect);
        // Quoted text takes the name path. For "\"1.16.5\"", which has size 8, mid(1, 6) passes
        // 1.16.5. Anything else is parsed with toInt.
        const VersionInfo v = version.startsWith('"')
                                  ? versionInfoFromName(edition, version.mid(1, version.size() - 2))
                                  : versionInfoFromNumber(edition, version.toInt());
        // Widening every field to qint64 lets hex, negative and boolean fields be compared against
        // one parsed number.
        const QHash<QString, qint64> fields = {
            {"edition", v.edition},
            {"formatId", v.formatId},
            {"blockFormat", v.blockFormat},
            {"biomeFormat", v.biomeFormat},
            {"heightMapFormat", v.heightMapFormat},
            {"statusFormat", v.statusFormat},
            {"lightFormat", v.lightFormat},
            {"hasLiquidTicks", v.hasLiquidTicks},
            {"minY", v.minY},
            {"version", v.version},
            {"chunkVersion", v.chunkVersion},
            {"subChunkVersion", v.subChunkVersion},
            {"blockStateVersion", v.blockStateVersion},
            {"blendingDataVersion", v.blendingDataVersion},
            {"paddedLongArrays", v.paddedLongArrays},
            {"hasActorsVersion", v.hasActorsVersion},
            {"actorsVersion", v.actorsVersion},
        };
        // Pairs are separated by single spaces, so an expectation string must not contain doubled
        // spaces.
        for (const QString& pair : expect.split(' ')) {
            const QString key = pair.section('=', 0, 0);
            // section('=', 1) keeps everything after the first '=', so "minY=-64" yields the key
            // minY and the text -64.
            const QString text = pair.section('=', 1);
            // A misspelt key fails here instead of silently comparing against a default value.
            QVERIFY2(fields.contains(key), qPrintable(key));
            bool ok = false;
            // "0x01145003" has its prefix stripped and is parsed in base 16. Decimal text,
            // including "-1", uses base 10.
            const qint64 want = text.startsWith("0x") ? text.mid(2).toLongLong(&ok, 16) : text.toLongLong(&ok);
            // A malformed value in the table fails the test rather than comparing as 0.
            QVERIFY(ok);
            // The failure message names the field, the value found and the value expected.
            QVERIFY2(fields.value(key) == want,
                     qPrintable(QStringLiteral("%1: %2, expected %3").arg(key).arg(fields.value(key)).arg(want)));
        }
    }

    // Each threshold X of the Bedrock chunk and block-state versions, at X-1 and X.
    void bedrockThresholds_data()
    {
        QTest::addColumn<bool>("blockState");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("at");
        // Each triple is {X, value at X-1, value at X}. For example, {4002000, 7, 8} means
        // chunkVersion is 7 at 4001999 and 8 at 4002000.
        const int chunk[][3] = {{4002000, 7, 8},    {8000024, 8, 9},    {9000015, 9, 10},   {11000023, 10, 13},
                                {12001001, 13, 15}, {16000002, 15, 19}, {16100004, 19, 21},
                                {16210059, 21, 22}, {18000002, 22, 39}, {19000005, 39, 40}};
        for (const auto& r : chunk)
            QTest::newRow(qPrintable(QStringLiteral("chunk %1").arg(r[0]))) << false << r[0] << r[1] << r[2];
        // The same layout is used for blockStateVersion. From 14060005 on, the values are written
        // in hex, as in the descriptors table.
        const int state[][3] = {{8000024, 7, 9},
                                {9000015, 9, 10},
                                {11000023, 10, 13},
                                {12001001, 13, 15},
                                {14060005, 15, 0x010F0000},
                                {16221001, 0x010F0000, 0x0110D203},
                                {19000005, 0x0110D203, 0x01120A01},
                                {20000001, 0x01120A01, 0x01140021},
                                {20010001, 0x01140021, 0x01140A20},
                                {20030000, 0x01140A20, 0x01141E32},
                                {20040001, 0x01141E32, 0x01142803},
                                {20050003, 0x01142803, 0x01143201},
                                {20071001, 0x01143201, 0x01144604},
                                {20080000, 0x01144604, 0x01145003}};
        for (const auto& r : state)
            QTest::newRow(qPrintable(QStringLiteral("block state %1").arg(r[0]))) << true << r[0] << r[1] << r[2];
        // A negative threshold marks a blendingDataVersion row. -19000005 checks that 19000004
        // gives -1 and 19000005 gives 3. The bool column is not read for these rows.
        QTest::newRow("blending 19000005") << false << -19000005 << -1 << 3;
        QTest::newRow("blending 20000001") << false << -20000001 << 3 << 4;
    }

    void bedrockThresholds()
    {
        QFETCH(bool, blockState);
        QFETCH(int, threshold);
        QFETCH(int, below);
        QFETCH(int, at);
        // Every lookup uses edition 1, Bedrock, so only Bedrock thresholds can be listed here.
        auto field = [&](int v) {
            const VersionInfo info = versionInfoFromNumber(1, v);
            if (threshold < 0)
                return int(info.blendingDataVersion);
            return blockState ? info.blockStateVersion : info.chunkVersion;
        };
        // qAbs turns the negative blending markers back into real version numbers before probing
        // X-1 and X.
        const int x = qAbs(threshold);
        QCOMPARE(field(x - 1), below);
        QCOMPARE(field(x), at);
    }

    void editionNamesAndLists()
    {
        QCOMPARE(editionName(0), QStringLiteral("Java"));
        QCOMPARE(editionName(1), QStringLiteral("Bedrock"));
        QCOMPARE(editionName(2), QStringLiteral("Xbox 360"));
        QCOMPARE(editionName(3), QStringLiteral("PlayStation 3"));
        QCOMPARE(editionName(4), QStringLiteral("Wii U"));
        // Edition 5 and the render edition -1 have no display name and return an empty string.
        QCOMPARE(editionName(5), QString());
        QCOMPARE(editionName(-1), QString());
        // The Java list holds 11 names, and its last entry carries the "(Latest)" mark.
        QCOMPARE(versionNames(0).size(), 11);
        QCOMPARE(versionNames(0).last(), QStringLiteral("1.20.5 (Latest)"));
        QCOMPARE(versionNames(1).first(), QStringLiteral("1.7.1"));
        QCOMPARE(versionNames(4), QStringList({"TU68", "TU73 (Latest)"}));
        QCOMPARE(versionNames(-1), QStringList({"Renderable"}));
        // An edition with no entries, such as 7, yields an empty list rather than failing.
        QVERIFY(versionNames(7).isEmpty());
        // Every listed name resolves to its own descriptor.
        for (int e = -1; e <= 4; ++e) {
            for (const QString& n : versionNames(e))
                QCOMPARE(versionInfoFromName(e, n).edition, e);
        }
        QCOMPARE(versionInfoFromName(1, "1.16.221.1").version, 16221001);
        QCOMPARE(versionInfoFromName(1, "1.19.20").version, 19020000);
    }

    // Worlds below y 0 begin with Java DataVersion 2844 and Bedrock
    // 1.18.0.2; an offered version's name comes back without its mark.
    void tallWorldsAndVersionNames()
    {
        // Each edition is checked on both sides of its first tall-world number.
        QVERIFY(!isTallWorldVersion(EDITION_JAVA, 2843));
        QVERIFY(isTallWorldVersion(EDITION_JAVA, 2844));
        QVERIFY(!isTallWorldVersion(EDITION_BEDROCK, 18000001));
        QVERIFY(isTallWorldVersion(EDITION_BEDROCK, 18000002));
        // The same number that makes Bedrock tall does not make Wii U tall, and the render edition
        // at 0 is not tall either.
        QVERIFY(!isTallWorldVersion(EDITION_WIIU, 18000002));
        QVERIFY(!isTallWorldVersion(EDITION_RENDER, 0));
        QCOMPARE(versionName(EDITION_JAVA, 2586), QStringLiteral("1.16.5"));
        QCOMPARE(versionName(EDITION_JAVA, 3837), QStringLiteral("1.20.5"));
        // A four-part Bedrock name comes back from its packed number: 17041001 gives 1.17.41.1.
        QCOMPARE(versionName(EDITION_BEDROCK, 17041001), QStringLiteral("1.17.41.1"));
        // A number with no listed name, such as 2587, gives an empty string, and so does any
        // number for edition 7.
        QCOMPARE(versionName(EDITION_JAVA, 2587), QString());
        QCOMPARE(versionName(7, 0), QString());
    }
};

} // namespace tst_versioninfo

VXL_TEST_MAIN(tst_versioninfo::TestVersionInfo)
#include "tst_versioninfo.moc"
