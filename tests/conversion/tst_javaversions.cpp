// Java outputs hold what the game of the version chosen reads: the items
// and entities of the chunks a mixed conversion keeps in an older layout.
// Worlds saved by games newer than any the converter knows, Java or
// Bedrock, convert to no output at all. Every world here is written by
// python (javaversionsworld.py) and the outputs are read back by it,
// against the open data package's lists of the version chosen.

#include "../chunk/handlerfixture.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"
#include "runconversion.h"

#include "chunk/chunkmetatypes.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/converterworker.h"
#include "conversion/databasetree.h"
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

#include <functional>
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

    // The Bedrock world `in` converted to a new Java world `out` of
    // `version` (a mixed conversion: old-height chunks in the older layout).
    static RunResult bedrockToJava(const QString& in, const QString& out, const QString& version)
    {
        BedrockWorld input(in, false);
        JavaWorld output(out, true);
        ConversionOptions options;
        options.mixedComp = true;
        return convert(&input, &output, versionInfoFromName(EDITION_JAVA, version), options);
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
        const RunResult run = bedrockToJava(in, out, version);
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
        const RunResult run = bedrockToJava(in, out, version);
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

    // The output's name as the refusal gives it ("Bedrock Edition 1.20.80").
    static QString outputName(const VersionInfo& output)
    {
        return editionName(output.edition) + " Edition " + versionName(output.edition, output.version);
    }

    // What a refused run leaves: no chunk converted, nothing written beside
    // what opening the output made (a Java output: nothing at all), and no
    // level.dat.
    static void checkNothingConverted(const RunResult& run, const QString& out, int outputEdition)
    {
        QCOMPARE(run.converted, quint64(0));
        QVERIFY(!QFileInfo::exists(out + "/level.dat"));
        if (outputEdition == EDITION_JAVA)
            QCOMPARE(filesUnder(out), QStringList());
    }

    // A Java world saved by a game newer than any the converter knows
    // (after 1.20.6) converts to no output, Java, Bedrock or console: what
    // those versions added would be lost. The run refuses before it writes
    // anything, in words that name the world's data version and the output
    // chosen. A world whose level.dat says nothing of its version, or an
    // older one, is refused by its newer chunk, in the same words, before
    // that chunk or level.dat is written. A 1.20.6 world (1.20.5's content)
    // converts, and a Java output is the chosen version's.
    void newerJavaWorlds_data()
    {
        QTest::addColumn<int>("dataVersion"); // of the input's chunk
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("level"); // level.dat's DataVersion when not the chunk's, or "none"
        QTest::addColumn<int>("edition");   // of the output
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("refused");
        const int java = EDITION_JAVA, bedrock = EDITION_BEDROCK, wiiU = EDITION_WIIU;
        QTest::newRow("1.21 to 1.20.5") << 3953 << "1.21" << "" << java << "1.20.5 (Latest)" << true;
        QTest::newRow("1.21.4 to 1.20.5") << 4189 << "1.21.4" << "" << java << "1.20.5 (Latest)" << true;
        QTest::newRow("1.21.4 to 1.19.2") << 4189 << "1.21.4" << "" << java << "1.19.2" << true;
        QTest::newRow("1.21.4 to Bedrock") << 4189 << "1.21.4" << "" << bedrock << "1.20.80 (Latest)" << true;
        QTest::newRow("1.21 to Bedrock 1.16.221") << 3953 << "1.21" << "" << bedrock << "1.16.221.1" << true;
        QTest::newRow("1.21.4 to Wii U") << 4189 << "1.21.4" << "" << wiiU << "TU73 (Latest)" << true;
        QTest::newRow("1.21.4 chunk, no level version, to Bedrock")
            << 4189 << "1.21.4" << "none" << bedrock << "1.20.80 (Latest)" << true;
        QTest::newRow("1.21.4 chunk, no level version, to 1.20.5")
            << 4189 << "1.21.4" << "none" << java << "1.20.5 (Latest)" << true;
        QTest::newRow("1.21 chunk, 1.20.6 level, to Wii U")
            << 3953 << "1.21" << "3839" << wiiU << "TU73 (Latest)" << true;
        QTest::newRow("1.20.6 to 1.20.5") << 3839 << "1.20.6" << "" << java << "1.20.5 (Latest)" << false;
        QTest::newRow("1.20.6 to Bedrock") << 3839 << "1.20.6" << "" << bedrock << "1.20.80 (Latest)" << false;
        QTest::newRow("1.20.6 to Wii U") << 3839 << "1.20.6" << "" << wiiU << "TU73 (Latest)" << false;
        QTest::newRow("1.20.6 chunk, no level version, to Bedrock")
            << 3839 << "1.20.6" << "none" << bedrock << "1.20.80 (Latest)" << false;
    }

    void newerJavaWorlds()
    {
        QFETCH(int, dataVersion);
        QFETCH(QString, name);
        QFETCH(QString, level);
        QFETCH(int, edition);
        QFETCH(QString, output);
        QFETCH(bool, refused);
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("newer-java") + "/world";
        QStringList args {kWorlds, "java", in, QString::number(dataVersion), name};
        if (!level.isEmpty())
            args << level;
        const auto made = pyoracle::run(kRunFile, args);
        QVERIFY2(made.ok, made.err.constData());

        const VersionInfo chosen = versionInfoFromName(edition, output);
        QVERIFY(chosen.version != 0 || edition == EDITION_JAVA);
        const QString out = vxltest::makeTempDir("newer-java-out");
        RunResult run;
        {
            JavaWorld input(in, false);
            QCOMPARE(input.summary.version, level.isEmpty() ? dataVersion : level.toInt());
            std::unique_ptr<WorldAccess> outputWorld(openWorldOf(edition, out, true));
            run = convert(&input, outputWorld.get(), chosen, ConversionOptions());
        }
        if (refused) {
            QCOMPARE(run.status.code, 0);
            QVERIFY2(run.status.message.contains(QString::number(dataVersion))
                         && run.status.message.contains(outputName(chosen)),
                     qPrintable(run.status.message));
            // The start step's words, whichever of level.dat or the chunk
            // told.
            QCOMPARE(run.status.message, ConverterWorker::newerWorldText(EDITION_JAVA, dataVersion, chosen));
            checkNothingConverted(run, out, edition);
            return;
        }
        QCOMPARE(run.status, ErrorStatus(1, ""));
        QCOMPARE(run.converted, quint64(1));
        if (edition != EDITION_JAVA)
            return;
        const QJsonObject seen = itemsOf(out, output, chosen.version);
        const QJsonObject records = seen.value("dataVersions").toObject();
        QCOMPARE(records.value(QStringLiteral("chunk %1").arg(chosen.version)).toInt(), 1);
        QCOMPARE(records.value(QStringLiteral("level %1").arg(chosen.version)).toInt(), 1);
        QCOMPARE(records.size(), 2);
        QCOMPARE(seen.value("names").toObject(), QJsonObject({{"diamond_sword", 1}}));
        QCOMPARE(seen.value("missing").toObject(), QJsonObject());
        QCOMPARE(seen.value("layout").toObject(), QJsonObject());
    }

    // A Bedrock world saved by a game after 1.20.80 and its fixes, the
    // newest the block database knows, is refused for every output as a
    // Java one is: by its level.dat before the start, or, when level.dat
    // says an older game or none, by a chunk whose blocks carry a newer
    // block-state version. A world of 1.20.81 (a fix of 1.20.80) converts.
    void newerBedrockWorlds_data()
    {
        QTest::addColumn<QString>("game");        // level.dat's lastOpenedWithVersion
        QTest::addColumn<int>("blockVersion");    // of the chunk's palette
        QTest::addColumn<int>("edition");         // of the output
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("named");       // the version the refusal names; empty: converts
        const int java = EDITION_JAVA, bedrock = EDITION_BEDROCK, ps3 = EDITION_PS3;
        const int v12150 = 0x01153200, v12080 = 0x01145003;
        QTest::newRow("1.21.50 to Bedrock") << "1.21.50.7" << v12150 << bedrock << "1.20.80 (Latest)" << "1.21.50";
        QTest::newRow("1.21.50 to Java") << "1.21.50.7" << v12150 << java << "1.20.5 (Latest)" << "1.21.50";
        QTest::newRow("1.21.0 to PlayStation 3") << "1.21.0.3" << v12080 << ps3 << "TU73 (Latest)" << "1.21.0";
        QTest::newRow("1.16.40 level, 1.21.50 blocks, to Java")
            << "1.16.40.2" << v12150 << java << "1.20.5 (Latest)" << "1.21.50";
        QTest::newRow("1.16.40 level, 1.21.50 blocks, to Bedrock")
            << "1.16.40.2" << v12150 << bedrock << "1.20.80 (Latest)" << "1.21.50";
        QTest::newRow("1.20.81 to Java") << "1.20.81.1" << v12080 << java << "1.20.5 (Latest)" << "";
        QTest::newRow("1.20.81 to Bedrock") << "1.20.81.1" << v12080 << bedrock << "1.20.80 (Latest)" << "";
    }

    void newerBedrockWorlds()
    {
        QFETCH(QString, game);
        QFETCH(int, blockVersion);
        QFETCH(int, edition);
        QFETCH(QString, output);
        QFETCH(QString, named);
        QVERIFY(installScripts());
        const QString in = vxltest::makeTempDir("newer-bedrock") + "/world";
        const auto made = pyoracle::run(kRunFile, {kWorlds, "bedrock-blocks", in, game, QString::number(blockVersion)});
        QVERIFY2(made.ok, made.err.constData());

        const VersionInfo chosen = versionInfoFromName(edition, output);
        QVERIFY(chosen.version != 0);
        const QString out = vxltest::makeTempDir("newer-bedrock-out");
        RunResult run;
        {
            BedrockWorld input(in, false);
            std::unique_ptr<WorldAccess> outputWorld(openWorldOf(edition, out, true));
            run = convert(&input, outputWorld.get(), chosen, ConversionOptions());
        }
        if (named.isEmpty()) {
            QCOMPARE(run.status, ErrorStatus(1, ""));
            QCOMPARE(run.converted, quint64(1));
            return;
        }
        QCOMPARE(run.status.code, 0);
        QVERIFY2(run.status.message.contains("Bedrock Edition newer than 1.20.80 (version " + named + ")")
                     && run.status.message.contains(outputName(chosen)),
                 qPrintable(run.status.message));
        checkNothingConverted(run, out, edition);
    }

    // The thresholds are the block database's own: its newest Bedrock
    // records are those of kNewestBedrockInput, and it holds no Java record
    // after kNewestJavaInput.
    void newestVersionsAreTheDatabases()
    {
        const DatabaseTree* tree = BlockDatabase::instance()->root;
        QVERIFY(tree);
        const DatabaseTree::Node blocks = tree->root().child("data", 10).child("blocks", 10);
        QVERIFY(blocks);
        int newestJava = 0, newestBedrock = 0;
        std::function<void(const DatabaseTree::Node&)> walk = [&](const DatabaseTree::Node& node) {
            for (const DatabaseTree::Node& c : node.children()) {
                if (c.type() != 10)
                    continue;
                if (c.nameIs("j", 1) || c.nameIs("b", 1)) {
                    int& newest = c.nameIs("j", 1) ? newestJava : newestBedrock;
                    for (const DatabaseTree::Node& v : c.children()) {
                        bool ok = false;
                        const int number = v.name().toInt(&ok);
                        if (ok)
                            newest = qMax(newest, number);
                    }
                } else {
                    walk(c);
                }
            }
        };
        walk(blocks);
        QCOMPARE(newestBedrock, int(ConverterWorker::kNewestBedrockInput));
        QVERIFY2(newestJava > 3800 && newestJava <= ConverterWorker::kNewestJavaInput,
                 qPrintable(QString::number(newestJava)));
        // The blocks of a chunk that version saved are of its release: the
        // chunk check lets them through.
        const quint32 blocksOfNewest = quint32(
            versionInfoFromNumber(EDITION_BEDROCK, ConverterWorker::kNewestBedrockInput).blockStateVersion);
        QCOMPARE(ConverterWorker::bedrockRelease(ConverterWorker::bedrockVersionOfBlocks(blocksOfNewest)),
                 ConverterWorker::bedrockRelease(ConverterWorker::kNewestBedrockInput));
    }
};

} // namespace tst_javaversions

VXL_TEST_MAIN(tst_javaversions::TestJavaVersions)
#include "tst_javaversions.moc"
