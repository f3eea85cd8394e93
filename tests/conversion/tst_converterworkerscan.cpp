// How a conversion divides the input world into areas: region corners for
// Java Edition, regions of chunk keys for Bedrock, fixed squares for the
// consoles.

#include "chunk/versioninfo.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/worldscan.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QtEndian>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<Area>)

namespace {

// A world that only has a folder and an edition: the Java and console scans
// read nothing else.
class FolderWorld : public WorldAccess
{
public:
    FolderWorld(const QString& path, int platform) : WorldAccess(path, platform) {}
    QByteArray readFile(const QString&) override { return {}; }
    bool writeFile(const QString&, const QByteArray&, bool) override { return false; }
    bool removeFile(const QString&) override { return false; }
    void setSuspended(bool) override {}
    QStringList* listFiles() override { return nullptr; }
};

QString describe(const Area& a)
{
    return QStringLiteral("(%1..%2, %3..%4, d%5)").arg(a.x1).arg(a.x2).arg(a.z1).arg(a.z2).arg(a.dimension);
}

QString describe(const QList<Area>& list)
{
    QStringList parts;
    for (const Area& a : list)
        parts << describe(a);
    return parts.join(' ');
}

ConversionOptions dims(bool overworld, bool nether, bool end)
{
    ConversionOptions o;
    o.overworld = overworld;
    o.nether = nether;
    o.theEnd = end;
    return o;
}

// A Bedrock chunk key: x, z little-endian, the dimension when given, the tag,
// the sub-chunk index when given.
QByteArray chunkKey(qint32 x, qint32 z, int dimension, quint8 tag, int subChunk = -1)
{
    QByteArray key(8, '\0');
    qToLittleEndian(x, reinterpret_cast<uchar*>(key.data()));
    qToLittleEndian(z, reinterpret_cast<uchar*>(key.data() + 4));
    if (dimension >= 0) {
        QByteArray d(4, '\0');
        qToLittleEndian(qint32(dimension), reinterpret_cast<uchar*>(d.data()));
        key += d;
    }
    key += char(tag);
    if (subChunk >= 0)
        key += char(subChunk);
    return key;
}

} // namespace

class TestConverterWorkerScan : public QObject
{
    Q_OBJECT

private slots:
    // Region files of one folder, and the corner areas they give: every
    // chunk of every region lies in exactly one area, and no area comes twice.
    void javaRegions_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("count");
        QTest::newRow("r.0.0 alone") << QStringList {"r.0.0.mca"} << 4;
        QTest::newRow("with r.1.0") << QStringList {"r.0.0.mca", "r.1.0.mca"} << 6;
        QTest::newRow("r.1.0 with r.0.1") << QStringList {"r.1.0.mca", "r.0.1.mca"} << 7;
        QTest::newRow("r.0.0 with r.1.1") << QStringList {"r.0.0.mca", "r.1.1.mca"} << 7;
        QTest::newRow("2 x 2 block") << QStringList {"r.0.0.mca", "r.1.0.mca", "r.0.1.mca", "r.1.1.mca"} << 9;
        QTest::newRow("negative 2 x 2") << QStringList {"r.-1.-1.mca", "r.0.-1.mca", "r.-1.0.mca", "r.0.0.mca"} << 9;
        QTest::newRow("row of three") << QStringList {"r.-1.5.mca", "r.0.5.mca", "r.1.5.mca"} << 8;
        QTest::newRow("other names passed over")
            << QStringList {"r.0.0.mca", "r.a.0.mca", "r.0.mca", "x.1.1.mca", "r.1.1.mca.bak", "r.1.1.1.mca"} << 4;
        QTest::newRow("beyond the border") << QStringList {"r.70000.0.mca", "r.0.-99999.mca"} << 0;
        QTest::newRow("empty folder") << QStringList {} << 0;
    }

    void javaRegions()
    {
        QFETCH(QStringList, files);
        QFETCH(int, count);
        const QString dir = vxltest::makeTempDir("javascan");
        QVERIFY(QDir().mkpath(dir + "/region"));
        for (const QString& f : files)
            QVERIFY(vxltest::writeFile(dir + "/region/" + f, QByteArray()));
        QVERIFY(QDir().mkpath(dir + "/region/r.5.5.mca")); // a folder is not a region

        FolderWorld world(dir, WorldAccess::JAVA);
        WorldScan scan(&world, EDITION_BEDROCK, ConversionOptions());
        QString message = "unchanged";
        QVERIFY(scan.run(&message));
        QCOMPARE(message, QStringLiteral("unchanged"));
        QVERIFY2(scan.areas.size() == count, qPrintable(describe(scan.areas)));

        QSet<QString> seen;
        for (const Area& a : scan.areas) {
            QCOMPARE(a.x2 - a.x1, 32);
            QCOMPARE(a.z2 - a.z1, 32);
            QCOMPARE(a.x1 % 16, 0);
            QCOMPARE(a.dimension, 0);
            QVERIFY2(!seen.contains(describe(a)), qPrintable("twice: " + describe(a)));
            seen.insert(describe(a));
        }
        // Coverage: each chunk of each valid region in exactly one area.
        static const QRegularExpression valid("^r\\.(-?\\d+)\\.(-?\\d+)\\.mca$");
        for (const QString& f : files) {
            const auto m = valid.match(f);
            if (!m.hasMatch() || qAbs(m.captured(1).toInt()) > 65536 || qAbs(m.captured(2).toInt()) > 65536)
                continue;
            const int rx = m.captured(1).toInt(), rz = m.captured(2).toInt();
            for (int x = rx * 32; x < rx * 32 + 32; ++x) {
                for (int z = rz * 32; z < rz * 32 + 32; ++z) {
                    int holders = 0;
                    for (const Area& a : scan.areas)
                        holders += (x >= a.x1 && x < a.x2 && z >= a.z1 && z < a.z2) ? 1 : 0;
                    if (holders != 1)
                        QFAIL(qPrintable(QStringLiteral("chunk %1,%2 in %3 areas").arg(x).arg(z).arg(holders)));
                }
            }
        }
    }

    void javaSingleRegionCorners()
    {
        const QString dir = vxltest::makeTempDir("javacorners");
        QVERIFY(vxltest::writeFile(dir + "/region/r.0.0.mca", QByteArray()));
        FolderWorld world(dir, WorldAccess::JAVA);
        WorldScan scan(&world, EDITION_JAVA, ConversionOptions());
        QVERIFY(scan.run());
        QSet<QPair<int, int>> corners;
        for (const Area& a : scan.areas)
            corners.insert({a.x1, a.z1});
        QCOMPARE(corners, (QSet<QPair<int, int>> {{-16, -16}, {-16, 16}, {16, -16}, {16, 16}}));
    }

    // Dimensions in the order overworld, nether, End, each from its folder,
    // only when its option is on.
    // Chunks of a Java Edition input outside a console's square (x -27 to
    // 26): a whole chunk is left out; one the game left partly generated
    // (1.18's root "Status", or 1.17's "Level"/"Status") is no loss while
    // the skip option drops it anywhere, and is counted apart. A chunk with
    // no status is whole; chunks inside the square count neither way.
    void partlyGeneratedOutside_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::addColumn<quint64>("outside");
        QTest::addColumn<quint64>("partial");
        QTest::newRow("skipping partial chunks") << true << quint64(2) << quint64(2);
        QTest::newRow("keeping them") << false << quint64(4) << quint64(0);
    }

    void partlyGeneratedOutside()
    {
        QFETCH(bool, skip);
        QFETCH(quint64, outside);
        QFETCH(quint64, partial);
        const QString dir = vxltest::makeTempDir("partial");
        {
            JavaWorld world(dir, true);
            const auto put = [&](int x, const char* status, bool inLevel) {
                TagCompound root("");
                root.addChild(new TagInt("DataVersion", inLevel ? 2730 : 3837));
                TagCompound* holder = &root;
                if (inLevel)
                    holder = static_cast<TagCompound*>(root.addChild(new TagCompound("Level")));
                if (status)
                    holder->addChild(new TagString("Status", status));
                const QByteArray record = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(&root));
                return world.writeFile(ChunkRecordWriter::path(0, 0, x, 0, 0), record, true);
            };
            QVERIFY(put(0, "minecraft:noise", false)); // inside
            QVERIFY(put(40, "minecraft:full", false));
            QVERIFY(put(41, nullptr, false));
            QVERIFY(put(42, "minecraft:noise", false));
            QVERIFY(put(43, "base", true));
            world.setSuspended(true);
        }
        JavaWorld input(dir, false);
        ConversionOptions options = dims(true, false, false);
        options.skipProtoChunks = skip;
        WorldScan scan(&input, EDITION_X360, options);
        QVERIFY(scan.run());
        QCOMPARE(scan.outsideChunks, outside);
        QCOMPARE(scan.partlyGeneratedOutside, partial);
    }

    void javaDimensions()
    {
        const QString dir = vxltest::makeTempDir("javadims");
        QVERIFY(vxltest::writeFile(dir + "/region/r.0.0.mca", QByteArray()));
        QVERIFY(vxltest::writeFile(dir + "/DIM-1/region/r.3.3.mca", QByteArray()));
        QVERIFY(vxltest::writeFile(dir + "/DIM1/region/r.-2.0.mca", QByteArray()));
        FolderWorld world(dir, WorldAccess::JAVA);

        WorldScan all(&world, EDITION_BEDROCK, ConversionOptions());
        QVERIFY(all.run());
        QCOMPARE(all.areas.size(), 12);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(all.areas.at(i).dimension, i / 4);
        QVERIFY(all.areas.at(4).x1 >= 80 && all.areas.at(8).x1 < 0);

        WorldScan netherOnly(&world, EDITION_BEDROCK, dims(false, true, false));
        QVERIFY(netherOnly.run());
        QCOMPARE(netherOnly.areas.size(), 4);
        QCOMPARE(netherOnly.areas.first().dimension, 1);

        WorldScan none(&world, EDITION_BEDROCK, dims(false, false, false));
        QString message;
        QVERIFY(none.run(&message));
        QVERIFY(none.areas.isEmpty());
    }

    // A real world without a nether folder: no areas there, no error.
    void javaRealWorld()
    {
        VXL_REQUIRE_TESTDATA(data);
        QString why;
        const QString root = vxltest::unzipWorld(data + "/worlds/JAVA_1_20_5.zip", &why);
        QVERIFY2(!root.isEmpty(), qPrintable(why));
        QVERIFY(!QDir(root + "/DIM-1/region").exists() || QDir(root + "/DIM-1/region").entryList({"*.mca"}).isEmpty());
        FolderWorld world(root, WorldAccess::JAVA);
        WorldScan scan(&world, EDITION_BEDROCK, ConversionOptions());
        QVERIFY(scan.run());
        QVERIFY(!scan.areas.isEmpty());
        for (const Area& a : scan.areas)
            QVERIFY2(a.dimension != 1, qPrintable(describe(a)));
    }

    // Console output ignores the input's extent: four squares per enabled
    // dimension, in a fixed order, around the offsets (nether: a third,
    // rounded half up).
    void consoleOutput_data()
    {
        QTest::addColumn<int>("offsetX");
        QTest::addColumn<int>("offsetZ");
        QTest::addColumn<QList<Area>>("expected");
        QTest::newRow("centre") << 0 << 0
                                << QList<Area> {{-27, 0, -27, 0, 0}, {-27, 0, 0, 27, 0}, {0, 27, -27, 0, 0}, {0, 27, 0, 27, 0},
                                                {-9, 0, -9, 0, 1},   {-9, 0, 0, 9, 1},   {0, 9, -9, 0, 1},   {0, 9, 0, 9, 1},
                                                {-27, 0, -27, 0, 2}, {-27, 0, 0, 27, 2}, {0, 27, -27, 0, 2}, {0, 27, 0, 27, 2}};
        QTest::newRow("offset 2, -2") << 2 << -2
                                      << QList<Area> {{-25, 2, -29, -2, 0}, {-25, 2, -2, 25, 0}, {2, 29, -29, -2, 0}, {2, 29, -2, 25, 0},
                                                      {-8, 1, -10, -1, 1},  {-8, 1, -1, 8, 1},   {1, 10, -10, -1, 1},  {1, 10, -1, 8, 1},
                                                      {-27, 0, -27, 0, 2},  {-27, 0, 0, 27, 2},  {0, 27, -27, 0, 2},   {0, 27, 0, 27, 2}};
        QTest::newRow("offset 4, -5") << 4 << -5
                                      << QList<Area> {{-23, 4, -32, -5, 0}, {-23, 4, -5, 22, 0}, {4, 31, -32, -5, 0}, {4, 31, -5, 22, 0},
                                                      {-8, 1, -11, -2, 1},  {-8, 1, -2, 7, 1},   {1, 10, -11, -2, 1},  {1, 10, -2, 7, 1},
                                                      {-27, 0, -27, 0, 2},  {-27, 0, 0, 27, 2},  {0, 27, -27, 0, 2},   {0, 27, 0, 27, 2}};
    }

    void consoleOutput()
    {
        QFETCH(int, offsetX);
        QFETCH(int, offsetZ);
        QFETCH(QList<Area>, expected);
        const QString dir = vxltest::makeTempDir("consoleout");
        QVERIFY(vxltest::writeFile(dir + "/region/r.0.0.mca", QByteArray())); // not looked at
        FolderWorld world(dir, WorldAccess::JAVA);
        ConversionOptions o;
        o.offsetX = offsetX;
        o.offsetZ = offsetZ;
        for (int edition : {EDITION_X360, EDITION_PS3, EDITION_WIIU}) {
            WorldScan scan(&world, edition, o);
            QVERIFY(scan.run());
            QCOMPARE(describe(scan.areas), describe(expected));
        }
        WorldScan netherOnly(&world, EDITION_WIIU, dims(false, true, false));
        QVERIFY(netherOnly.run());
        QCOMPARE(netherOnly.areas.size(), 4);
        QCOMPARE(netherOnly.areas.first().x2 - netherOnly.areas.first().x1, 9);
    }

    void consoleInput()
    {
        FolderWorld world(vxltest::makeTempDir("consolein"), WorldAccess::PS3);
        WorldScan scan(&world, EDITION_JAVA, dims(true, false, true));
        QVERIFY(scan.run());
        QCOMPARE(describe(scan.areas),
                 describe(QList<Area> {{-27, 0, -27, 0, 0}, {-27, 0, 0, 27, 0}, {0, 27, -27, 0, 0}, {0, 27, 0, 27, 0},
                                       {-27, 0, -27, 0, 2}, {-27, 0, 0, 27, 2}, {0, 27, -27, 0, 2}, {0, 27, 0, 27, 2}}));
    }

    // Which keys of a Bedrock store count as chunks, and the region areas
    // they give: one per region and dimension, in key order.
    void bedrockKeys()
    {
        const QString dir = vxltest::makeTempDir("bedrockscan");
        BedrockWorld world(dir, true);
        QVERIFY(world.database.db);
        auto put = [&world](const QByteArray& key) {
            return world.writeFile(VirtualWorldPath::databaseRecord(key), QByteArray("v"), true);
        };
        QVERIFY(put(chunkKey(0, 0, -1, 0x2C)));          // overworld version record
        QVERIFY(put(chunkKey(0, 0, -1, 0x2F, 3)));       // its sub-chunk
        QVERIFY(put(chunkKey(31, 31, -1, 0x2F, 0)));     // same region
        QVERIFY(put(chunkKey(-1, 0, -1, 0x76)));         // x -1: region -1
        QVERIFY(put(chunkKey(100, 100, -1, 0x41)));      // 0x41: not a chunk record
        QVERIFY(put(chunkKey(200, 200, -1, 0x77)));      // 0x77: not a chunk record
        QVERIFY(put(chunkKey(64, 0, 0, 0x2C)));          // dimension 0 in a long key: not taken
        QVERIFY(put(chunkKey(5, 5, 1, 0x2C)));           // nether
        QVERIFY(put(chunkKey(-40, 7, 2, 0x2F, 1)));      // End
        QVERIFY(put(chunkKey(9, 9, 3, 0x2C)));           // unknown dimension
        QVERIFY(put(chunkKey(1 << 22, 0, -1, 0x2C)));    // beyond the border
        QVERIFY(put("map_12345"));                       // looks like a key, lies far out
        QVERIFY(put("~local_player"));
        QVERIFY(put("LevelChunkMetaDataDictionary"));

        WorldScan scan(&world, EDITION_JAVA, ConversionOptions());
        QVERIFY(scan.run());
        QSet<QString> got;
        for (const Area& a : scan.areas) {
            QCOMPARE(a.x2 - a.x1, 32);
            QVERIFY2(!got.contains(describe(a)), qPrintable(describe(a)));
            got.insert(describe(a));
        }
        const QSet<QString> expected {describe(Area {0, 32, 0, 32, 0}), describe(Area {-32, 0, 0, 32, 0}),
                                      describe(Area {0, 32, 0, 32, 1}), describe(Area {-64, -32, 0, 32, 2})};
        QCOMPARE(got, expected);

        WorldScan overworldOnly(&world, EDITION_JAVA, dims(true, false, false));
        QVERIFY(overworldOnly.run());
        QCOMPARE(overworldOnly.areas.size(), 2);

        WorldScan endOnly(&world, EDITION_JAVA, dims(false, false, true));
        QVERIFY(endOnly.run());
        QCOMPARE(describe(endOnly.areas), describe(QList<Area> {{-64, -32, 0, 32, 2}}));
    }

    // A stop, set before or during the walk, ends the scan with the stop
    // message.
    void stopEndsScan_data()
    {
        QTest::addColumn<int>("inputEdition");
        QTest::addColumn<int>("outputEdition");
        QTest::newRow("java") << int(EDITION_JAVA) << int(EDITION_BEDROCK);
        QTest::newRow("bedrock") << int(EDITION_BEDROCK) << int(EDITION_JAVA);
        QTest::newRow("console output") << int(EDITION_JAVA) << int(EDITION_X360);
        QTest::newRow("console input") << int(EDITION_PS3) << int(EDITION_JAVA);
    }

    void stopEndsScan()
    {
        QFETCH(int, inputEdition);
        QFETCH(int, outputEdition);
        const QString dir = vxltest::makeTempDir("stop");
        std::unique_ptr<WorldAccess> world;
        if (inputEdition == EDITION_BEDROCK) {
            auto* b = new BedrockWorld(dir, true);
            QVERIFY(b->writeFile(VirtualWorldPath::databaseRecord(chunkKey(0, 0, -1, 0x2C)), "v", true));
            world.reset(b);
        } else {
            QVERIFY(vxltest::writeFile(dir + "/region/r.0.0.mca", QByteArray()));
            world.reset(new FolderWorld(dir, inputEdition));
        }
        std::atomic<bool> stop {true};
        WorldScan scan(world.get(), outputEdition, ConversionOptions(), &stop);
        QString message;
        QVERIFY(!scan.run(&message));
        QCOMPARE(message, QStringLiteral("Conversion Stopped"));
        QVERIFY(scan.areas.isEmpty());
    }
};

VXL_TEST_MAIN(TestConverterWorkerScan)
#include "tst_converterworkerscan.moc"
