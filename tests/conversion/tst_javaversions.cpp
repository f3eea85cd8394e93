// Java outputs hold what the game of the version chosen reads: the items
// and entities of the chunks a mixed conversion keeps in an older layout,
// and Java worlds saved by games newer than any the converter knows. Every
// world here is written by python (javaversionsworld.py) and the outputs
// are read back by it, against the open data package's lists of the
// version chosen.

#include "../chunk/handlerfixture.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"
#include "runconversion.h"

#include "chunk/chunkmetatypes.h"
#include "chunk/versioninfo.h"
#include "conversion/converterworker.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "testsupport.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace tst_javaversions {

// Runs a file of its own as python's main module: the file, then its
// arguments.
const char* const kRunFile = "import runpy, sys\n"
                             "sys.argv = sys.argv[1:]\n"
                             "runpy.run_path(sys.argv[0], run_name='__main__')\n";

const QString kPackage = QStringLiteral(VXL_BLOCKDATA_DIR ".tgz");
const QString kWorlds = QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/javaversionsworld.py");

class TestJavaVersions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HandlerFixture> fx;
    // The scripts look items up in the program's own database.
    std::unique_ptr<BuiltInDatabaseScope> builtIn;

    bool installScripts()
    {
        QDir(fx->scriptsDir).removeRecursively();
        return ConverterScriptsInstaller::install(fx->scriptsDir) == ConverterScriptsInstaller::Installed;
    }

    // The items of the Java world `world` as python reads them for
    // `version` (javaversionsworld.py items); an empty object on failure.
    static QJsonObject itemsOf(const QString& world, const QString& version, int dataVersion)
    {
        const auto r = pyoracle::run(kRunFile, {kWorlds, "items", world, kPackage, version, QString::number(dataVersion)});
        if (!r.ok) {
            qWarning().noquote() << QString::fromUtf8(r.err);
            return QJsonObject();
        }
        qInfo().noquote() << QString::fromUtf8(r.out.trimmed());
        return QJsonDocument::fromJson(r.out).object();
    }

    static QStringList filesUnder(const QString& dir)
    {
        QStringList files;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

private slots:
    void initTestCase()
    {
        registerConversionMetaTypes();
        registerScriptingConverters();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        builtIn.reset(new BuiltInDatabaseScope());
        QVERIFY(builtIn->ok());
        if (!QFileInfo(kPackage).isFile())
            QSKIP("the open data package is absent: run scripts/setup.sh");
    }

    void cleanupTestCase()
    {
        builtIn.reset();
        fx.reset();
    }

    // A Bedrock chunk of the old height goes to a tall Java output as a
    // chunk of Java 1.17.1 (with its entities' record), which the game
    // upgrades on loading. Its items (in a chest, dropped on the ground)
    // carry the names of the version chosen, in the layout of the record's
    // own DataVersion: items that came after 1.17.1 arrive as themselves
    // where the version chosen has them, not as 1.17.1's stand-ins. The
    // player, kept in level.dat, is in the chosen version's layout. Items
    // the version chosen lacks are stand-ins it has, reported.
    void olderChunksTakeTheChosenVersionsItems_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("dataVersion");
        // The world's items that came after 1.17.1 and the version has.
        QTest::addColumn<QStringList>("arrive");
        const QStringList v118 {"music_disc_otherside"};
        const QStringList v119 = v118 + QStringList {"mud", "echo_shard", "mangrove_log"};
        QTest::newRow("Java 1.18.2") << "1.18.2" << 2975 << v118;
        QTest::newRow("Java 1.19.2") << "1.19.2" << 3120 << v119;
        QTest::newRow("Java 1.20.5") << "1.20.5 (Latest)" << 3837
                                     << (v119 + QStringList {"cherry_planks", "armadillo_scute"});
    }

    void olderChunksTakeTheChosenVersionsItems()
    {
        QFETCH(QString, version);
        QFETCH(int, dataVersion);
        QFETCH(QStringList, arrive);
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("old-chunk-items") + "/world";
        const auto made = pyoracle::run(kRunFile, {kWorlds, "bedrock", in});
        QVERIFY2(made.ok, made.err.constData());
        const int written = made.out.trimmed().toInt();
        QCOMPARE(written, 21); // seven items in the chest, on the ground and with the player

        const QString out = vxltest::makeTempDir("old-chunk-items-out");
        RunResult run;
        {
            BedrockWorld input(in, false);
            JavaWorld output(out, true);
            ConversionOptions options;
            QVERIFY(options.mixedComp);
            run = convert(&input, &output, versionInfoFromName(EDITION_JAVA, version), options);
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));

        const QJsonObject seen = itemsOf(out, version, dataVersion);
        QVERIFY(!seen.isEmpty());
        // The chunk and its entities went to the older layout, the player
        // to the chosen version's.
        const QJsonObject records = seen.value("dataVersions").toObject();
        QCOMPARE(records.value("chunk 2730").toInt(), 1);
        QCOMPARE(records.value("entities 2730").toInt(), 1);
        QCOMPARE(records.value(QStringLiteral("level %1").arg(dataVersion)).toInt(), 1);
        QCOMPARE(seen.value("items").toInt(), written);
        QCOMPARE(seen.value("older").toInt(), 14);
        QCOMPARE(seen.value("missing").toObject(), QJsonObject());
        QCOMPARE(seen.value("layout").toObject(), QJsonObject());
        const QJsonObject names = seen.value("names").toObject();
        for (const QString& name : arrive)
            QVERIFY2(names.value(name).toInt() == 3, qPrintable(name + ": " + QJsonDocument(names).toJson()));

        // What the version lacks was written as something it has, and said.
        QStringList standIns;
        for (const ConverterWorker::StandIn& s : run.standInKinds) {
            if (s.category == QLatin1String("items"))
                standIns << s.kind;
        }
        QCOMPARE(standIns.isEmpty(), arrive.size() == 6);
    }

    // The entities of such a chunk go to the 1.17.1 record of the
    // entities folder, which the game upgrades on loading and whose ids it
    // keeps: a mob that came after 1.17.1 arrives as itself where the
    // version chosen has it (a warm frog keeps its variant), and only a mob
    // the version chosen lacks is left out, and said. Python reads the
    // output against the version's own entity list.
    void olderChunksKeepTheChosenVersionsMobs_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("arrive");
        QTest::addColumn<QStringList>("leftOut");
        const QStringList v119 {"frog", "tadpole", "allay", "warden"};
        const QStringList v120 {"camel", "sniffer", "armadillo", "breeze", "bogged"};
        QTest::newRow("Java 1.18.2") << "1.18.2" << QStringList {"cow"}
                                     << (v119 + v120 + QStringList {"npc"});
        QTest::newRow("Java 1.19.2") << "1.19.2" << (QStringList {"cow"} + v119) << (v120 + QStringList {"npc"});
        QTest::newRow("Java 1.20.5") << "1.20.5 (Latest)" << (QStringList {"cow"} + v119 + v120)
                                     << QStringList {"npc"};
    }

    void olderChunksKeepTheChosenVersionsMobs()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, arrive);
        QFETCH(QStringList, leftOut);
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("old-chunk-mobs") + "/world";
        const auto made = pyoracle::run(kRunFile, {kWorlds, "bedrock-mobs", in});
        QVERIFY2(made.ok, made.err.constData());
        QCOMPARE(made.out.trimmed().toInt(), arrive.size() + leftOut.size());

        const QString out = vxltest::makeTempDir("old-chunk-mobs-out");
        RunResult run;
        {
            BedrockWorld input(in, false);
            JavaWorld output(out, true);
            ConversionOptions options;
            QVERIFY(options.mixedComp);
            run = convert(&input, &output, versionInfoFromName(EDITION_JAVA, version), options);
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));
        qInfo() << "left out:" << run.droppedEntities;

        const auto read = pyoracle::run(kRunFile, {kWorlds, "entities", out, kPackage, version});
        QVERIFY2(read.ok, read.err.constData());
        qInfo().noquote() << QString::fromUtf8(read.out.trimmed());
        const QJsonObject seen = QJsonDocument::fromJson(read.out).object();
        // Every mob is in the entities folder's record of the older layout.
        QCOMPARE(seen.value("dataVersions").toObject(), QJsonObject({{"entities 2730", 1}}));
        QCOMPARE(seen.value("missing").toObject(), QJsonObject());
        QJsonObject want;
        for (const QString& name : arrive)
            want.insert(name, 1);
        QCOMPARE(seen.value("names").toObject(), want);
        if (arrive.contains("frog"))
            QCOMPARE(seen.value("variants").toObject().value("frog").toString(), QStringLiteral("minecraft:warm"));

        QStringList dropped;
        for (auto it = run.droppedEntities.cbegin(); it != run.droppedEntities.cend(); ++it) {
            QCOMPARE(it.value(), 1);
            dropped << it.key().section(':', -1);
        }
        dropped.sort();
        leftOut.sort();
        QCOMPARE(dropped, leftOut);
    }

    // A Java world saved by a game newer than any the converter knows
    // (after 1.20.6) cannot go to a Java output: the run refuses before it
    // writes anything, in words that name the world's data version and the
    // version chosen. A 1.20.6 world (1.20.5's content) converts, and the
    // output is the chosen version's.
    void newerJavaWorlds_data()
    {
        QTest::addColumn<int>("dataVersion"); // of the input world
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("refused");
        QTest::newRow("1.21 to 1.20.5") << 3953 << "1.21" << "1.20.5 (Latest)" << true;
        QTest::newRow("1.21.4 to 1.20.5") << 4189 << "1.21.4" << "1.20.5 (Latest)" << true;
        QTest::newRow("1.21.4 to 1.19.2") << 4189 << "1.21.4" << "1.19.2" << true;
        QTest::newRow("1.20.6 to 1.20.5") << 3839 << "1.20.6" << "1.20.5 (Latest)" << false;
    }

    void newerJavaWorlds()
    {
        QFETCH(int, dataVersion);
        QFETCH(QString, name);
        QFETCH(QString, output);
        QFETCH(bool, refused);
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("newer-java") + "/world";
        const auto made = pyoracle::run(kRunFile, {kWorlds, "java", in, QString::number(dataVersion), name});
        QVERIFY2(made.ok, made.err.constData());

        const VersionInfo chosen = versionInfoFromName(EDITION_JAVA, output);
        const QString out = vxltest::makeTempDir("newer-java-out");
        RunResult run;
        {
            JavaWorld input(in, false);
            QCOMPARE(input.summary.version, dataVersion);
            JavaWorld outputWorld(out, true);
            run = convert(&input, &outputWorld, chosen, ConversionOptions());
        }
        if (refused) {
            QCOMPARE(run.status.code, 0);
            QVERIFY2(run.status.message.contains(QString::number(dataVersion))
                         && run.status.message.contains(versionName(EDITION_JAVA, chosen.version)),
                     qPrintable(run.status.message));
            QCOMPARE(run.converted, quint64(0));
            QCOMPARE(filesUnder(out), QStringList());
            return;
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));
        const QJsonObject seen = itemsOf(out, output, chosen.version);
        const QJsonObject records = seen.value("dataVersions").toObject();
        QCOMPARE(records.value(QStringLiteral("chunk %1").arg(chosen.version)).toInt(), 1);
        QCOMPARE(records.value(QStringLiteral("level %1").arg(chosen.version)).toInt(), 1);
        QCOMPARE(records.size(), 2);
        QCOMPARE(seen.value("names").toObject(), QJsonObject({{"diamond_sword", 1}}));
        QCOMPARE(seen.value("missing").toObject(), QJsonObject());
        QCOMPARE(seen.value("layout").toObject(), QJsonObject());
    }
};

} // namespace tst_javaversions

VXL_TEST_MAIN(tst_javaversions::TestJavaVersions)
#include "tst_javaversions.moc"
