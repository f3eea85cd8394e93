// level.dat's world generation through the program's own converter scripts:
// each target version's generator fields in the form that version's game
// writes (judged by levelgenoracle.py against the game's own files), and
// flat worlds whose new chunks are generated level with the converted land,
// with a spawn standing on it.

#include "../chunk/handlerfixture.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"
#include "runconversion.h"

#include "chunk/versioninfo.h"
#include "chunk/chunkmetatypes.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/leveldatio.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "lua/luascripthost.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/tagstring.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "testsupport.h"
#include "testzip.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

// The expected ground of a world that is not flat.
constexpr int kNotFlat = -1000;

const QString kOracle = QStringLiteral(VXL_SOURCE_DIR "/tests/conversion/levelgenoracle.py");

// The script editions of ConversionContext: 0 Java, 1 Bedrock.
int scriptEdition(int edition)
{
    return edition == EDITION_BEDROCK ? 1 : 0;
}


Tag* childTag(const TagCompound* c, const char* name)
{
    for (int i = 0; c && i < c->childCount; ++i) {
        if (c->child(i)->name == name)
            return c->child(i);
    }
    return nullptr;
}

TagCompound* childCompound(const TagCompound* c, const char* name)
{
    Tag* t = childTag(c, name);
    return t && t->type == Tag::COMPOUND ? static_cast<TagCompound*>(t) : nullptr;
}

QString text(const TagCompound* c, const char* name)
{
    Tag* t = childTag(c, name);
    return t && t->type == Tag::STRING ? QString::fromUtf8(static_cast<TagString*>(t)->value) : QString();
}

TagCompound* compound(const char* name, std::initializer_list<Tag*> children)
{
    auto* c = new TagCompound(name);
    for (Tag* t : children)
        c->addChild(t);
    return c;
}

TagList* list(const char* name, std::initializer_list<Tag*> children)
{
    auto* l = new TagList(name);
    for (Tag* t : children)
        l->addChild(t);
    return l;
}

TagCompound* layer(const char* block, int height)
{
    return compound("", {new TagString("block", block), new TagInt("height", height)});
}

// A flat world's layers and biome as a Java level.dat holds them: "layers |
// biome" with "block*height" layers, then what else the settings say of
// structures, and the dimensions beyond the game's three.
QString javaFlat(const TagCompound* data)
{
    const TagCompound* wg = childCompound(data, "WorldGenSettings");
    const TagCompound* settings = childCompound(data, "generatorOptions");
    QStringList extra;
    if (wg) {
        const TagCompound* dims = childCompound(wg, "dimensions");
        settings = childCompound(childCompound(childCompound(dims, "minecraft:overworld"), "generator"), "settings");
        for (int i = 0; dims && i < dims->childCount; ++i) {
            if (!dims->child(i)->name.startsWith("minecraft:"))
                extra << QString::fromUtf8(dims->child(i)->name);
        }
    } else if (!settings) {
        return text(data, "generatorOptions");
    }
    QStringList layers;
    if (auto* l = static_cast<TagList*>(childTag(settings, "layers"))) {
        for (int i = 0; i < l->childCount; ++i) {
            auto* c = static_cast<TagCompound*>(l->child(i));
            layers << text(c, "block") + QLatin1Char('*')
                          + QString::number(static_cast<TagInt*>(childTag(c, "height"))->value);
        }
    }
    QStringList out {layers.join(QLatin1Char(',')), text(settings, "biome")};
    if (auto* o = static_cast<TagList*>(childTag(settings, "structure_overrides"))) {
        QStringList sets;
        for (int i = 0; i < o->childCount; ++i)
            sets << QString::fromUtf8(static_cast<TagString*>(o->child(i))->value);
        out << sets.join(QLatin1Char(','));
    } else if (childTag(settings, "structures")) {
        out << QStringLiteral("structures");
    }
    return (out + extra).join(QStringLiteral(" | "));
}

} // namespace

class TestLevelGeneration : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HandlerFixture> fx;
    std::unique_ptr<BuiltInDatabaseScope> builtIn;
    QString data;
    QHash<QString, QString> unpacked;

    // The test data's world `name` (its file name, without ".zip" for a
    // zip) unpacked once per run; empty, with the test skipped or failed,
    // where it is absent or would not unpack.
    QString world(const QString& name)
    {
        if (data.isEmpty()) {
            QTest::qSkip("shared test data folder is absent (set VXL_TESTDATA to run these)", __FILE__, __LINE__);
            return QString();
        }
        if (!unpacked.contains(name)) {
            QString why;
            const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".zip");
            const QString folder = vxltest::unzipWorld(data + QStringLiteral("/worlds/") + file, &why);
            if (folder.isEmpty()) {
                QTest::qFail(qPrintable(why), __FILE__, __LINE__);
                return QString();
            }
            unpacked.insert(name, folder);
        }
        return unpacked.value(name);
    }

    static int editionOfWorld(const QString& name)
    {
        return name.startsWith(QLatin1String("JAVA")) ? EDITION_JAVA : EDITION_BEDROCK;
    }

private slots:
    void initTestCase()
    {
        registerConversionMetaTypes();
        registerConversionEngineMetaTypes();
        registerScriptingConverters();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        builtIn.reset(new BuiltInDatabaseScope());
        QVERIFY(builtIn->ok());
        QDir(fx->scriptsDir).removeRecursively();
        QCOMPARE(ConverterScriptsInstaller::install(fx->scriptsDir), ConverterScriptsInstaller::Installed);
        data = vxltest::testDataDir();
    }

    void cleanupTestCase()
    {
        builtIn.reset();
        fx.reset();
    }

    // The game's own level.dat of each test world converted to every
    // target's generator form: Java's eras (a preset text before 1.13, a
    // compound to 1.15, "WorldGenSettings" with seeds and layered Overworld
    // biomes in 1.16 and 1.17, multi-noise biomes from 1.18, structure sets
    // from 1.18.2, no seeds from 1.19) and Bedrock's flat layers, each
    // judged by python against the game's files of that form.
    void generatorForms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version");
        const char* java[] = {"1.8.8", "1.12.2", "1.13.2", "1.15.2", "1.16.5", "1.17.1", "1.18.2", "1.19.2",
                              "1.20.5 (Latest)"};
        const char* bedrock[] = {"1.12.1.1", "1.17.41.1", "1.18.0.2", "1.19.20", "1.20.80 (Latest)"};
        for (const char* in : {"JAVA_1_20_5", "JAVA_1_12_2", "BEDROCK_R20_80", "BEDROCK_R18_30"}) {
            for (const char* v : java)
                QTest::addRow("%s to Java %s", in, v) << in << int(EDITION_JAVA) << v;
            for (const char* v : bedrock)
                QTest::addRow("%s to Bedrock %s", in, v) << in << int(EDITION_BEDROCK) << v;
        }
        // A default (noise) world: example3 is one.
        for (const char* v : java)
            QTest::addRow("example3 to Java %s", v) << "example3.mcworld" << int(EDITION_JAVA) << v;
    }

    void generatorForms()
    {
        QFETCH(QString, input);
        QFETCH(int, edition);
        QFETCH(QString, version);
        const QString folder = world(input);
        if (folder.isEmpty())
            return;
        const int inEdition = editionOfWorld(input);
        QFile file(folder + QStringLiteral("/level.dat"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        auto* root = LevelDatIO::read(bytes, inEdition == EDITION_BEDROCK ? 1 : 0);
        QVERIFY(root);
        const QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        const VersionInfo out = versionInfoFromName(edition, version);
        std::unique_ptr<LuaScriptHost> host = fx->host(fx->targets(inEdition, edition, out.version));
        QVERIFY(host && host->luaRuntime());

        ConversionContext cc;
        cc.editionIn = scriptEdition(inEdition);
        cc.editionOut = scriptEdition(edition);
        cc.versionIn = versionOfWorld(folder, inEdition);
        cc.versionOut = out.version;
        // A tall world into a version of the old height is raised, as the
        // converter's depth fixer does for these worlds.
        cc.raise = isTallWorldVersion(inEdition, cc.versionIn) && !isTallWorldVersion(edition, out.version);
        Tag* result = nullptr;
        host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                         Q_ARG(Tag*, root));
        QVERIFY(result && result->type == Tag::COMPOUND);
        const QString dir = vxltest::makeTempDir(QStringLiteral("levelform"));
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/level.dat"),
                                   LevelDatIO::write(static_cast<TagCompound*>(result), out)));
        const auto seen = pyoracle::runFile(kOracle, {QStringLiteral("form"), dir,
                                                       edition == EDITION_BEDROCK ? QStringLiteral("bedrock")
                                                                                  : QStringLiteral("java"),
                                                       QString::number(out.version), data});
        QVERIFY2(seen.ok, seen.err.constData());
        QVERIFY2(seen.out.startsWith("form 0\n"), seen.out.constData());
    }

    // A player's own flat world (other layers, another biome, its own
    // structure sets, a data pack's dimension) keeps its layers and biome in
    // every target's form, at the height of the converted land; within one
    // Java form the input's settings stay whole. A biome without a
    // counterpart becomes plains, with a warning.
    void customFlatWorld_data()
    {
        QTest::addColumn<QString>("biome");
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<QString>("flat");
        QTest::addColumn<bool>("warned");
        const QString layers = QStringLiteral("minecraft:stone*3,minecraft:grass_block*1");
        QTest::newRow("Java 1.19.2: kept as it is")
            << "minecraft:desert" << int(EDITION_JAVA) << 3120 << false
            << layers + " | minecraft:desert | minecraft:villages | mypack:mine" << false;
        QTest::newRow("Java 1.16.5, raised")
            << "minecraft:desert" << int(EDITION_JAVA) << 2586 << true
            << layers + " | minecraft:desert | structures | mypack:mine" << false;
        QTest::newRow("Java 1.16.5, biome renamed in 1.18")
            << "minecraft:snowy_plains" << int(EDITION_JAVA) << 2586 << true
            << layers + " | minecraft:snowy_tundra | structures | mypack:mine" << false;
        QTest::newRow("Java 1.16.5, biome without a counterpart")
            << "minecraft:cherry_grove" << int(EDITION_JAVA) << 2586 << true
            << layers + " | minecraft:plains | structures | mypack:mine" << true;
        QTest::newRow("Java 1.13.2, raised") << "minecraft:desert" << int(EDITION_JAVA) << 1631 << true
                                             << layers + " | minecraft:desert | structures" << false;
        QTest::newRow("Java 1.12.2, raised") << "minecraft:desert" << int(EDITION_JAVA) << 1343 << true
                                             << "3;3*minecraft:stone,minecraft:grass;2;village" << false;
        // Not raised into the old height: the lowest 64 blocks were cut, and
        // the depth fixer's bedrock floor lies at y 0.
        QTest::newRow("Java 1.12.2, cut") << "minecraft:desert" << int(EDITION_JAVA) << 1343 << false
                                          << "3;minecraft:bedrock;2;village" << false;
        QTest::newRow("Bedrock 1.20.80")
            << "minecraft:desert" << int(EDITION_BEDROCK) << 20080000 << false
            << "{\"biome_id\":2,\"block_layers\":[{\"block_name\":\"minecraft:stone\",\"count\":3},"
               "{\"block_name\":\"minecraft:grass_block\",\"count\":1}],\"encoding_version\":6,"
               "\"structure_options\":null,\"world_version\":\"version.post_1_18\"}\n"
            << false;
        QTest::newRow("Bedrock 1.17.41, raised")
            << "minecraft:desert" << int(EDITION_BEDROCK) << 17041001 << true
            << "{\"biome_id\":2,\"block_layers\":[{\"block_name\":\"minecraft:stone\",\"count\":3},"
               "{\"block_name\":\"minecraft:grass\",\"count\":1}],\"encoding_version\":5,"
               "\"structure_options\":null}\n"
            << false;
    }

    void customFlatWorld()
    {
        QFETCH(QString, biome);
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(bool, raise);
        QFETCH(QString, flat);
        QFETCH(bool, warned);
        const QByteArray biomeName = biome.toUtf8();
        auto* settings = compound("settings", {list("layers", {layer("minecraft:stone", 3),
                                                                 layer("minecraft:grass_block", 1)}),
                                               new TagString("biome", biomeName.constData()),
                                               list("structure_overrides", {new TagString("", "minecraft:villages")})});
        auto* overworld = compound("minecraft:overworld",
                                   {new TagString("type", "minecraft:overworld"),
                                    compound("generator", {new TagString("type", "minecraft:flat"), settings})});
        auto* mine = compound("mypack:mine", {new TagString("type", "mypack:mine")});
        auto* root = compound("", {compound("Data", {new TagString("LevelName", "Mine"),
                                                     new TagInt("DataVersion", 3837),
                                                     compound("WorldGenSettings",
                                                              {new TagLong("seed", 5),
                                                               compound("dimensions", {overworld, mine})})})});
        const QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(root);
        std::unique_ptr<LuaScriptHost> host = fx->host(fx->targets(EDITION_JAVA, edition, version));
        QVERIFY(host && host->luaRuntime());
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = scriptEdition(edition);
        cc.versionIn = 3837;
        cc.versionOut = version;
        cc.raise = raise;
        cc.addBedrock = true;
        vxltest::LogCapture log;
        Tag* result = nullptr;
        host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                         Q_ARG(Tag*, root));
        QVERIFY(result && result->type == Tag::COMPOUND);
        const auto* out = static_cast<TagCompound*>(result);
        const QString written =
            edition == EDITION_BEDROCK ? text(out, "FlatWorldLayers") : javaFlat(childCompound(out, "Data"));
        QCOMPARE(written, flat);
        QCOMPARE(log.count(QStringLiteral("WARNING-The flat world's biome")), warned ? 1 : 0);
    }

    // A flat world of each edition, with its ground at y -60 or at y 4,
    // converted both ways: the height a new chunk's top layer takes under
    // the written level.dat is that of the converted land, and a spawn
    // that says "find the ground" stands on it.
    void flatGroundMeetsLand_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("ground");
        QTest::addColumn<bool>("raiseChosen"); // "Raise" under "Depth Fixer"
        QTest::newRow("Java 1.20.5 to Java 1.16.5 (raised)")
            << "JAVA_1_20_5" << int(EDITION_JAVA) << "1.16.5" << 4 << false;
        QTest::newRow("Java 1.20.5 to Bedrock 1.20.80")
            << "JAVA_1_20_5" << int(EDITION_BEDROCK) << "1.20.80 (Latest)" << -60 << false;
        QTest::newRow("Java 1.12.2 to Java 1.20.5")
            << "JAVA_1_12_2" << int(EDITION_JAVA) << "1.20.5 (Latest)" << 4 << false;
        QTest::newRow("Java 1.12.2 to Bedrock 1.20.80")
            << "JAVA_1_12_2" << int(EDITION_BEDROCK) << "1.20.80 (Latest)" << 4 << false;
        QTest::newRow("Bedrock 1.20.80 to Java 1.20.5")
            << "BEDROCK_R20_80" << int(EDITION_JAVA) << "1.20.5 (Latest)" << -60 << false;
        QTest::newRow("Bedrock 1.20.80 to Java 1.16.5 (raised)")
            << "BEDROCK_R20_80" << int(EDITION_JAVA) << "1.16.5" << 4 << false;
        QTest::newRow("Bedrock 1.18.30 to Java 1.18.2")
            << "BEDROCK_R18_30" << int(EDITION_JAVA) << "1.18.2" << 4 << false;
        QTest::newRow("Bedrock 1.18.30 to Java 1.12.2")
            << "BEDROCK_R18_30" << int(EDITION_JAVA) << "1.12.2" << 4 << false;
        // A world of the old heights is not raised, whatever the option says,
        // and neither is its generator.
        QTest::newRow("Java 1.12.2 to Java 1.16.5, Raise chosen")
            << "JAVA_1_12_2" << int(EDITION_JAVA) << "1.16.5" << 4 << true;
        // Not flat: the spawn finds the ground the converter wrote.
        QTest::newRow("Bedrock default world to Java 1.20.5")
            << "example3.mcworld" << int(EDITION_JAVA) << "1.20.5 (Latest)" << kNotFlat << false;
    }

    void flatGroundMeetsLand()
    {
        QFETCH(QString, input);
        QFETCH(int, edition);
        QFETCH(QString, version);
        QFETCH(int, ground);
        QFETCH(bool, raiseChosen);
        QString in = world(input);
        if (in.isEmpty())
            return;
        const int inEdition = editionOfWorld(input);
        if (ground == kNotFlat) {
            in = spawnInStoredChunk(input);
            QVERIFY(!in.isEmpty());
        }
        ConversionOptions options;
        options.nether = false;
        options.theEnd = false;
        options.raise = raiseChosen;
        const QString out = vxltest::makeTempDir(QStringLiteral("flatground"));
        QString lost;
        {
            std::unique_ptr<WorldAccess> a(openWorldOf(inEdition, in, false));
            std::unique_ptr<WorldAccess> b(openWorldOf(edition, out, true));
            ConverterWorker worker(a.get(), b.get(), versionInfoFromName(edition, version), options);
            ConversionWatch watch(worker);
            watch.runToEnd(ConversionWatch::defaultTimeout);
            QCOMPARE(watch.status(), ErrorStatus(1, ""));
            lost = worker.levelLossText();
        }
        const auto seen = pyoracle::runFile(kOracle, {QStringLiteral("ground"), out,
                                                       edition == EDITION_BEDROCK ? QStringLiteral("bedrock")
                                                                                  : QStringLiteral("java")},
                                            600000);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << seen.out.trimmed();
        // ground <generator> <land> <columns> <spawn y> <ground under the spawn>
        const QList<QByteArray> f = seen.out.trimmed().split(' ');
        QCOMPARE(f.size(), 6);
        QVERIFY(f.at(3).toInt() > 0);
        if (ground != kNotFlat) {
            QCOMPARE(f.at(2).toInt(), ground);
            QCOMPARE(f.at(1).toInt(), ground);
        } else {
            QCOMPARE(f.at(1), QByteArray("-"));
        }
        if (edition == EDITION_BEDROCK) {
            // Bedrock marks a world's era as its game does (0 for a world
            // made before 1.18, whose land starts at y 0; 1 for one made
            // since, from y -64), as the flat layers' own mark says.
            QFile level(out + QStringLiteral("/level.dat"));
            QVERIFY(level.open(QIODevice::ReadOnly));
            std::unique_ptr<TagCompound> root(LevelDatIO::read(level.readAll(), 1));
            QVERIFY(root);
            const Tag* era = nullptr;
            for (int i = 0; i < root->childCount; ++i)
                if (root->child(i)->name == "WorldVersion")
                    era = root->child(i);
            QVERIFY(era && era->type == Tag::INT);
            QCOMPARE(static_cast<const TagInt*>(era)->value, f.at(2).toInt() < 0 ? 1 : 0);
        }
        if (inEdition == EDITION_BEDROCK) {
            // The input's spawn says "find the ground".
            QVERIFY2(f.at(5) != "-", "the spawn's chunk was not converted");
            QCOMPARE(f.at(4).toInt(), f.at(5).toInt());
        }
        // Java's game rules that Bedrock lacks are named on the finished
        // page, and so are Bedrock's that Java lacks (every game-written
        // Bedrock world has pvp and tntexplodes); nothing is said where
        // every rule was carried.
        if (inEdition == EDITION_JAVA && edition == EDITION_BEDROCK) {
            QVERIFY2(lost.contains(QLatin1String("logAdminCommands")), qPrintable(lost));
            QVERIFY2(!lost.contains(QLatin1String("keepInventory")), qPrintable(lost));
        } else if (inEdition == EDITION_BEDROCK) {
            QVERIFY2(lost.startsWith(QLatin1String("Game rules that Java does not have")), qPrintable(lost));
            for (const char* rule : {"pvp", "tntexplodes", "showcoordinates", "respawnblocksexplode"})
                QVERIFY2(lost.contains(QLatin1String(rule)), qPrintable(lost));
            QVERIFY2(!lost.contains(QLatin1String("keepinventory")), qPrintable(lost));
        } else {
            QCOMPARE(lost, QString());
        }
    }

    // A console takes the spawn's height as given too: a Bedrock spawn that
    // says "find the ground" stands on the ground converted into the save
    // (read back through Java 1.12.2, whose spawn keeps its height).
    void findGroundOnConsole()
    {
        if (data.isEmpty())
            QSKIP("shared test data folder is absent");
        const QString in = spawnInStoredChunk(QStringLiteral("example3.mcworld"));
        QVERIFY(!in.isEmpty());
        ConversionOptions options;
        options.nether = false;
        options.theEnd = false;
        QVector<RunResult> runs;
        QString why;
        const QStringList chain {QStringLiteral("%1 TU73 (Latest)").arg(EDITION_WIIU), QStringLiteral("0 1.12.2")};
        const QString out = convertAlong(in, EDITION_BEDROCK, chain, options, &runs, &why);
        QVERIFY2(!out.isEmpty(), qPrintable(why));
        const auto seen = pyoracle::runFile(kOracle, {QStringLiteral("ground"), out, QStringLiteral("java")}, 600000);
        QVERIFY2(seen.ok, seen.err.constData());
        qInfo().noquote() << seen.out.trimmed();
        const QList<QByteArray> f = seen.out.trimmed().split(' ');
        QCOMPARE(f.size(), 6);
        QVERIFY2(f.at(5) != "-", "the spawn's chunk was not converted");
        QCOMPARE(f.at(4).toInt(), f.at(5).toInt());
    }

private:
    // example3's spawn lies in a chunk it does not store: a copy of it whose
    // spawn, still "find the ground", lies in chunk 0, 0. Empty on failure.
    QString spawnInStoredChunk(const QString& file)
    {
        QString why;
        const QString in = vxltest::unzipWorld(data + QStringLiteral("/worlds/") + file, &why);
        QFile level(in + QStringLiteral("/level.dat"));
        if (in.isEmpty() || !level.open(QIODevice::ReadOnly))
            return QString();
        std::unique_ptr<TagCompound> root(LevelDatIO::read(level.readAll(), 1));
        level.close();
        if (!root)
            return QString();
        for (int i = 0; i < root->childCount; ++i) {
            Tag* t = root->child(i);
            if ((t->name == "SpawnX" || t->name == "SpawnZ") && t->type == Tag::INT)
                static_cast<TagInt*>(t)->value = 8;
        }
        const QByteArray bytes = LevelDatIO::write(root.get(), versionInfoFromNumber(EDITION_BEDROCK, 19070000));
        return vxltest::writeFile(in + QStringLiteral("/level.dat"), bytes) ? in : QString();
    }

    static int versionOfWorld(const QString& folder, int edition)
    {
        std::unique_ptr<WorldAccess> w(openWorldOf(edition, folder, false));
        return w->summary.version;
    }
};

VXL_TEST_MAIN(TestLevelGeneration)
#include "tst_levelgeneration.moc"
