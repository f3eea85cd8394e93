/*
 * Drives ChunkConverter through Qt Test with stub input chunks and a two-entry ConversionTargets,
 * then inspects the converter's public fields, its ConversionContext and the output chunk it
 * built. The construction rows pack options and expectations into space-separated tokens that one
 * test method parses, so a new case is usually just a new row. Each test takes the output chunk,
 * and any pending tile-entity list, into a unique_ptr, since the converter exposes them as raw
 * pointers. The later tests build a converter first and then call queueTileEntity,
 * mergeTileEntities, setContext or the setters on that same converter.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkrenderable.h"
#include "chunk/conversiontargets.h"
#include "lua/luascripthost.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"
#include "outputstubs.h"
#include "testsupport.h"

#include <climits>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkconverter {

namespace {

// An input chunk of any platform, format and version.
using outputstubs::InputChunk;

// A table that only tells which target it belongs to.
class NamedTable : public ConversionTableInterface
{
public:
    // Stores the name that findOutputById reports, so a test can tell from conv.blockTable or
    // conv.biomeTable which target's table set the converter picked.
    explicit NamedTable(QByteArray n) : name(std::move(n)) {}
    // Every lookup succeeds and writes only outId, whatever id, state or version is asked for; the
    // other Output fields stay as the caller left them.
    bool findOutputById(const QByteArray&, const QByteArray&, int, quint8, Output* out) const override
    {
        out->outId = name;
        return true;
    }
    QByteArray name;
};

// Records what the converter hands to the script host.
class RecordingHost : public LuaScriptHost
{
public:
    // No runtime is supplied; setContextBindsChunksAndTarget checks only the bindChunks and
    // setVersionIndex calls, never a script run.
    LuaRuntime* luaRuntime() const override { return nullptr; }
    void bindChunks(Chunk* in, Chunk* out) override
    {
        input = in;
        output = out;
    }
    void setVersionIndex(int index) override { versionIndex = index; }
    Chunk* input = nullptr;
    Chunk* output = nullptr;
    // Starts at -1 so that a missing setVersionIndex call can be told apart from index 0.
    int versionIndex = -1;
};

// Only Java legacy gets block format 0, all others 2, and only Java (edition 0) at version 2844 or
// later gets minY -64. For example descriptor(0, JAVA_2844, 3465) yields blockFormat 2 and minY
// -64, while descriptor(0, JAVA_1451, 2730) yields minY 0.
VersionInfo descriptor(int edition, quint8 format, int version, int blockStateVersion = 0)
{
    VersionInfo v;
    v.edition = edition;
    v.formatId = format;
    v.version = version;
    v.blockFormat = edition == 0 && format == JAVA_LEGACY ? 0 : 2;
    v.blockStateVersion = blockStateVersion;
    v.minY = version >= 2844 && edition == 0 ? -64 : 0;
    return v;
}

// Table sets sit at the same indexes as the versions: index 0 has block and biome tables, index 1
// blocks only, so picking the alternate target shows up as blocks1 and a null biome table. The
// tables are members referenced by address, so a Targets must outlive any converter built from it.
struct Targets
{
    ConversionTargets targets;
    NamedTable blocks0{"blocks0"}, biomes0{"biomes0"}, blocks1{"blocks1"};

    Targets(const VersionInfo& first, const VersionInfo& second)
    {
        targets.versions = {first, second};
        targets.tables.append({{"blocks", &blocks0}, {"biomes", &biomes0}});
        targets.tables.append({{"blocks", &blocks1}}); // the second has no biome table
    }
};

} // namespace



// Each private slot is a test; a slot named X_data supplies the rows that slot X runs once per
// row.
class TestChunkConverter : public QObject
{
    Q_OBJECT
private slots:
    // One row per construction: the input chunk, the first target (the
    // second is always Java 2730 / JAVA_1451, or Bedrock 1.17 when the
    // first is Bedrock), the options, and what the converter must hold.
    void construction_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("inFormat");
        QTest::addColumn<int>("inVersion");
        QTest::addColumn<int>("dim");
        QTest::addColumn<VersionInfo>("target");
        QTest::addColumn<QString>("opts"); // mixed, raise, bedrock, x=<n>, z=<n>, scale=<f>
        // alt, format, x, z, xOff, raise, bedrock, low, edIn, edOut, bv
        QTest::addColumn<QString>("expect");

        // Bedrock descriptors carry a block-state version as the fourth argument, which the "bv"
        // expectation reads back from the context.
        const VersionInfo java2844 = descriptor(0, JAVA_2844, 3465);
        const VersionInfo java1451 = descriptor(0, JAVA_1451, 2730);
        const VersionInfo javaLegacy = descriptor(0, JAVA_LEGACY, 1343);
        const VersionInfo bedrockNew = descriptor(1, BEDROCK, 20000001, 17959425);
        const VersionInfo bedrockOld = descriptor(1, BEDROCK, 16221001, 17825808);
        const VersionInfo x360v8 = descriptor(2, CONSOLE_V8, 9);
        const VersionInfo ps3v12 = descriptor(3, CONSOLE_V12, 12);
        const VersionInfo wiiuNbt = descriptor(4, CONSOLE_NBT, 7);
        const VersionInfo render = descriptor(-1, RENDERABLE, 0);

        auto row = [](const char* tag, int platform, int format, int version, int dim, const VersionInfo& t,
                      const char* opts, const char* expect) {
            QTest::newRow(tag) << platform << format << version << dim << t << QString(opts) << QString(expect);
        };
        // The alternate target with mixedComp.
        row("java 2730 -> java new, mixed", 0, JAVA_1451, 2730, 0, java2844, "mixed", "alt=1 format=1 blocks=blocks1 biomes=");
        // Without mixedComp the first target is kept even for a 2730 input, so both tables of
        // index 0 are used.
        row("java 2730 -> java new, not mixed", 0, JAVA_1451, 2730, 0, java2844, "", "alt=0 format=2 blocks=blocks0 biomes=biomes0");
        // These pairs bracket where mixedComp stops switching: Java input 2843 still takes the
        // alternate target while 2844 does not, and Bedrock 18000001 switches while 18000002 does
        // not.
        row("java 2843 -> java new, mixed", 0, JAVA_1451, 2843, 0, java2844, "mixed", "alt=1");
        row("java 2844 -> java new, mixed", 0, JAVA_2844, 2844, 0, java2844, "mixed", "alt=0");
        row("bedrock 18000001 -> bedrock new, mixed", 1, BEDROCK, 18000001, 0, bedrockNew, "mixed", "alt=1 format=3");
        row("bedrock 18000002 -> bedrock new, mixed", 1, BEDROCK, 18000002, 0, bedrockNew, "mixed", "alt=0");
        // Console inputs report editionIn 2 whether their platform number is 2 or 4, and still
        // switch to the alternate target when mixed.
        row("console -> java new, mixed", 2, CONSOLE_V8, 9, 0, java2844, "mixed", "alt=1 edIn=2");
        row("console -> bedrock new, mixed", 4, CONSOLE_NBT, 7, 0, bedrockNew, "mixed", "alt=1 edIn=2 edOut=1");
        // Against an older Java or a console first target, mixedComp leaves useAlternateTarget at
        // 0 in these rows.
        row("java 2730 -> java old target, mixed", 0, JAVA_1451, 2730, 0, java1451, "mixed", "alt=0 format=1");
        row("java 2730 -> bedrock new, mixed", 0, JAVA_1451, 2730, 0, bedrockNew, "mixed", "alt=1 edIn=0 edOut=1");
        row("java 2730 -> console, mixed", 0, JAVA_1451, 2730, 0, x360v8, "mixed", "alt=0 format=5");
        // Offsets.
        row("overworld x 100", 0, JAVA_1451, 2730, 0, java1451, "x=100 z=-30", "x=-95 z=37 xOff=100 zOff=-30");
        // Overworld offsets are subtracted unchanged (5 - 100 = -95, 7 - (-30) = 37); nether rows
        // first divide by 8 and round half up, so 100 / 8 = 12.5 gives xOff 13 and 5 - 13 gives x
        // -8.
        row("nether x 100, java", 0, JAVA_1451, 2730, 1, java1451, "x=100", "x=-8 xOff=13 dimOut=1");
        row("nether x 100, bedrock", 1, BEDROCK, 16221001, 1, bedrockOld, "x=100", "x=-8 xOff=13");
        // A console target divides the nether offset by 3 instead: 100 / 3 rounds to 33, and 5 -
        // 33 = -28.
        row("nether x 100, console", 0, JAVA_1451, 2730, 1, ps3v12, "x=100", "x=-28 xOff=33 format=6");
        // Half up for negatives: -100 / 8 = -12.5 becomes -12 and 5 + 12 = 17, while -4 / 8 = -0.5
        // becomes 0 and x stays 5.
        row("nether x -100 rounds half up", 0, JAVA_1451, 2730, 1, java1451, "x=-100", "x=17 xOff=-12");
        row("nether x -4 rounds half up", 0, JAVA_1451, 2730, 1, java1451, "x=-4", "x=5 xOff=0");
        // In the End both offsets are dropped, so the output stays at the input's (5, 7).
        row("end x 100", 0, JAVA_1451, 2730, 2, java1451, "x=100 z=100", "x=5 z=7 xOff=0 zOff=0 dimOut=2");
        // Render output keeps the input coordinates whatever offset and dimension are given, and
        // its context reports editionOut 4.
        row("render ignores offsets", 0, JAVA_1451, 2730, 1, render, "x=100 scale=1", "x=5 z=7 xOff=0 format=8 low=0 edOut=4");
        // Render detail.
        row("render zoom 0.2", 0, JAVA_1451, 2730, 0, render, "scale=0.2", "format=8 low=1");
        row("render zoom 0.25", 0, JAVA_1451, 2730, 0, render, "scale=0.25", "format=8 low=0");
        // Output classes per edition and format.
        row("java legacy", 0, JAVA_1451, 2730, 0, javaLegacy, "", "format=0 edOut=0 bv=0");
        row("bedrock out", 0, JAVA_1451, 2730, 0, bedrockOld, "", "format=3 edOut=1 bv=17825808");
        row("wii u nbt", 0, JAVA_1451, 2730, 0, wiiuNbt, "", "format=4 edOut=2 bv=0");
        row("render bv", 1, BEDROCK, 16221001, 0, render, "", "format=8 edOut=4 bv=0 edIn=1");
        // Java edition paired with the Bedrock format matches no output class, so conv.output is
        // null and only the input-side checks in construction run.
        row("unknown combination", 0, JAVA_1451, 2730, 0, descriptor(0, BEDROCK, 2730), "", "format=none");
        // The depth fixer reaches the context only for tall-world overworld
        // input going to an older target.
        row("raise: java new -> java old", 0, JAVA_2844, 3465, 0, java1451, "raise bedrock", "raise=1 bedrock=1");
        row("raise: java new -> bedrock old", 0, JAVA_2844, 3465, 0, bedrockOld, "raise", "raise=1 bedrock=0");
        // Bedrock input to a console passes addBedrock to the context but not raise.
        row("raise: bedrock new -> console", 1, BEDROCK, 18000002, 0, x360v8, "bedrock", "raise=0 bedrock=1");
        // A 2844 input with mixedComp keeps the first target, which is as tall as the input, so
        // raise never reaches the context.
        row("raise: via the alternate target", 0, JAVA_2844, 2844, 0, java2844, "raise mixed", "alt=0 raise=0");
        row("raise: java old input", 0, JAVA_1451, 2843, 0, java1451, "raise bedrock", "raise=0 bedrock=0");
        row("raise: console input", 2, CONSOLE_V8, 9, 0, java1451, "raise bedrock", "raise=0 bedrock=0");
        row("raise: nether", 0, JAVA_2844, 3465, 1, java1451, "raise bedrock", "raise=0 bedrock=0");
        row("raise: same height target", 0, JAVA_2844, 3465, 0, java2844, "raise bedrock", "raise=0 bedrock=0");
        row("raise: options clear", 0, JAVA_2844, 3465, 0, java1451, "", "raise=0 bedrock=0");
        row("raise: render", 0, JAVA_2844, 3465, 0, render, "raise bedrock", "raise=0 bedrock=0");
    }

    // Turns the row's option tokens into ConversionOptions, builds Targets and a converter, checks
    // what every fresh converter must hold, then checks each expectation token.
    void construction()
    {
        QFETCH(int, platform);
        QFETCH(int, inFormat);
        QFETCH(int, inVersion);
        QFETCH(int, dim);
        QFETCH(VersionInfo, target);
        QFETCH(QString, opts);
        QFETCH(QString, expect);

        // mixedComp, addBedrock and raise start off and scale at 1.0, so only tokens named in the
        // row turn features on.
        ConversionOptions options;
        options.mixedComp = false;
        options.addBedrock = false;
        options.raise = false;
        options.scale = 1.0;
        // An unknown token fails the test instead of being ignored, so a mistyped row cannot pass
        // silently.
        for (const QString& o : opts.split(' ', Qt::SkipEmptyParts)) {
            if (o == "mixed")
                options.mixedComp = true;
            else if (o == "raise")
                options.raise = true;
            else if (o == "bedrock")
                options.addBedrock = true;
            else if (o.startsWith("x="))
                options.offsetX = o.mid(2).toInt();
            else if (o.startsWith("z="))
                options.offsetZ = o.mid(2).toInt();
            else if (o.startsWith("scale="))
                options.scale = o.mid(6).toDouble();
            else
                QFAIL(qPrintable("bad option " + o));
        }
        // A Bedrock first target gets a Bedrock second one; any other first target, render and
        // consoles included, gets Java 2730 as the alternate.
        const VersionInfo second = target.edition == 1 ? descriptor(1, BEDROCK, 17000000, 17825808)
                                                       : descriptor(0, JAVA_1451, 2730);
        Targets t(target, second);
        // InputChunk takes chunk x, chunk z, dimension, platform, format and version; every
        // construction row places the input at (5, 7).
        InputChunk in(5, 7, quint8(dim), platform, quint8(inFormat), inVersion);
        ChunkConverter conv(&in, &t.targets, options, false);
        // The test owns the output chunk from here on; it is null for combinations with no output
        // class.
        std::unique_ptr<Chunk> out(conv.output);
        const ConversionContext& c = conv.conversionContext;

        // A fresh converter holds the input as given, has prepared nothing and has queued no tile
        // entities.
        QCOMPARE(conv.input, &in);
        QCOMPARE(conv.prepared, static_cast<Chunk*>(nullptr));
        QCOMPARE(conv.pendingTileEntities, static_cast<TagList*>(nullptr));
        if (out) {
            // useAlternateTarget serves as an index into versions, so it must be 0 or 1 here.
            const VersionInfo& chosen = t.targets.versions.at(conv.useAlternateTarget);
            QCOMPARE(out->versionInfo.version, chosen.version);
            QCOMPARE(out->versionInfo.formatId, chosen.formatId);
            QCOMPARE(out->format, chosen.formatId);
            // The output handler table is picked by the output chunk's own format, while the input
            // table below is picked by the input format even when no output exists.
            QCOMPARE(conv.outputSlots, &ChunkConverter::outputHandlers[out->format]);
            QCOMPARE(c.versionOut, chosen.version);
            QCOMPARE(c.blockFormatOut, chosen.blockFormat);
            QVERIFY(c.required);
            QCOMPARE(c.versionIn, inVersion);
            QCOMPARE(c.dim, int(out->dimension));
            // Console targets copy their edition into the output platform; other editions are not
            // checked here.
            if (chosen.edition >= 2)
                QCOMPARE(out->platform, chosen.edition); // consoles get their edition
        }
        QCOMPARE(conv.inputSlots, &ChunkConverter::inputHandlers[inFormat]);

        // Each token is key=value; section(1) keeps everything after the first '=', so "biomes="
        // yields an empty name that stands for a null table. toInt is consulted only by the
        // numeric keys.
        for (const QString& e : expect.split(' ', Qt::SkipEmptyParts)) {
            const QString key = e.section('=', 0, 0);
            const QString value = e.section('=', 1);
            const int n = value.toInt();
            if (key == "alt")
                QCOMPARE(int(conv.useAlternateTarget), n);
            else if (key == "format")
                QCOMPARE(out ? QString::number(out->format) : QString("none"), value);
            else if (key == "x")
                QCOMPARE(out->x, n);
            else if (key == "z")
                QCOMPARE(out->z, n);
            else if (key == "dimOut")
                QCOMPARE(int(out->dimension), n);
            else if (key == "xOff")
                QCOMPARE(c.xOffset, n);
            else if (key == "zOff")
                QCOMPARE(c.zOffset, n);
            else if (key == "raise")
                QCOMPARE(int(c.raise), n);
            else if (key == "bedrock")
                QCOMPARE(int(c.addBedrock), n);
            else if (key == "low")
                QCOMPARE(int(conv.lowDetail), n);
            else if (key == "edIn")
                QCOMPARE(c.editionIn, n);
            else if (key == "edOut")
                QCOMPARE(c.editionOut, n);
            else if (key == "bv")
                QCOMPARE(c.blockVersionOut, n);
            else if (key == "blocks")
                QCOMPARE(conv.blockTable ? static_cast<const NamedTable*>(conv.blockTable)->name : QByteArray(),
                         value.toUtf8());
            else if (key == "biomes")
                QCOMPARE(conv.biomeTable ? static_cast<const NamedTable*>(conv.biomeTable)->name : QByteArray(),
                         value.toUtf8());
            else
                QFAIL(qPrintable("bad expectation " + key));
        }
    }

    // Platform 3 console input to a Bedrock target: the three content flags pass from the options
    // unchanged, the console platform becomes edition 2, and blockVersionOut comes from the first
    // target's block-state version.
    void contextCarriesOptionsAndEditions()
    {
        Targets t(descriptor(1, BEDROCK, 16221001, 17825808), descriptor(1, BEDROCK, 16000000));
        InputChunk in(0, 0, 0, 3, CONSOLE_V12, 12);
        ConversionOptions options;
        options.entities = false;
        options.tileEntities = true;
        options.tileTicks = false;
        ChunkConverter conv(&in, &t.targets, options, false);
        std::unique_ptr<Chunk> out(conv.output);
        const ConversionContext& c = conv.conversionContext;
        QVERIFY(!c.entities);
        QVERIFY(c.tileEntities);
        QVERIFY(!c.tileTicks);
        QCOMPARE(c.editionIn, 2);
        QCOMPARE(c.editionOut, 1);
        QCOMPARE(c.blockVersionOut, 17825808);
        QCOMPARE(c.gamemode, -1); // left as it is
        QCOMPARE(c.currentTime, qint64(0));
    }

    // With the last constructor argument true, the output is an INTERNAL chunk at the input's own
    // coordinates and dimension: offsets are not applied, heights start at the input's minY (-64
    // for Java 3465) and the version is the input's, not a target's.
    void prepareMakesAnIntermediateChunk()
    {
        Targets t(descriptor(0, JAVA_2844, 3465), descriptor(0, JAVA_1451, 2730));
        InputChunk in(-3, 9, 1, 0, JAVA_2844, 3465);
        ConversionOptions options;
        options.offsetX = 100;
        ChunkConverter conv(&in, &t.targets, options, true);
        std::unique_ptr<Chunk> out(conv.output);
        QVERIFY(out);
        QCOMPARE(out->format, quint8(INTERNAL));
        QCOMPARE(out->x, -3); // no offset
        QCOMPARE(out->z, 9);
        QCOMPARE(out->dimension, quint8(1));
        auto* internal = static_cast<ChunkInternal*>(out.get());
        QCOMPARE(internal->skyHeights[0], qint16(-64));
        QCOMPARE(internal->mapHeights[255], qint16(-64));
        QCOMPARE(internal->topY, qint16(-64));
        QCOMPARE(out->versionInfo.version, 3465);
        QCOMPARE(conv.outputSlots, &ChunkConverter::outputHandlers[INTERNAL]);
        QVERIFY(!conv.conversionContext.required); // the context is the Convert stage's
        // Converting an intermediate chunk gives the output back unchanged.
        InputChunk prepared(0, 0, 0, -1, INTERNAL, 0);
        // For an input that is already INTERNAL, convertInput with prepare on returns the
        // converter's own output pointer.
        ChunkConverter again(&prepared, &t.targets, options, true);
        std::unique_ptr<Chunk> out2(again.output);
        QCOMPARE(again.convertInput(), out2.get());
    }

    // The three rows give a console NBT output, a render output and, with edition 7, no output at
    // all.
    void entityCompoundIsFreedByPlaceholders_data()
    {
        QTest::addColumn<VersionInfo>("target");
        QTest::newRow("console nbt") << descriptor(4, CONSOLE_NBT, 7);
        QTest::newRow("render") << descriptor(-1, RENDERABLE, 0);
        QTest::newRow("no output") << descriptor(7, 0, 0);
    }
    // Every call below must tolerate an output handler that writes nothing or a missing output;
    // convertEntities receives a heap compound that the test never deletes.
    void entityCompoundIsFreedByPlaceholders()
    {
        // The sanitizer run reports the compound if a handler leaks it.
        QFETCH(VersionInfo, target);
        Targets t(target, target);
        InputChunk in(0, 0, 0, 0, JAVA_1451, 2730);
        ChunkConverter conv(&in, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> out(conv.output);
        auto* entities = new TagCompound();
        entities->appendNew(QSharedPointer<Tag>(new TagList("Entities")));
        conv.convertEntities(entities);
        BlockState stone = BlockState::fromName("stone", 0);
        conv.setBlock(&stone, 1, 2, 3, 0); // nothing written, nothing crashes
        conv.clearBlock(0, 1, 2, 3, 0);
        conv.setBiomes("plains", 0, 0, 0, 0, 16, 16, 16);
        conv.setInhabitedTime(5);
        conv.addScheduledTick(&stone, 1, 2, 3, 4);
        conv.finish();
    }

    void mergeTileEntities_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("withList");
        QTest::newRow("legacy, list present") << int(JAVA_LEGACY) << true;
        QTest::newRow("1451, list missing") << int(JAVA_1451) << false;
        QTest::newRow("2844, list present") << int(JAVA_2844) << true;
        QTest::newRow("2844, list missing") << int(JAVA_2844) << false;
        QTest::newRow("bedrock") << int(BEDROCK) << true;
        QTest::newRow("console nbt") << int(CONSOLE_NBT) << false;
        QTest::newRow("console v8") << int(CONSOLE_V8) << true;
        QTest::newRow("console v12") << int(CONSOLE_V12) << true;
    }
    // Builds a tile-entity list (or none) in the input chunk's tags, queues entries, and checks
    // how mergeTileEntities combines the two.
    void mergeTileEntities()
    {
        QFETCH(int, format);
        QFETCH(bool, withList);
        // JAVA_2844 keeps the list at the root as block_entities; every other format in these rows
        // nests TileEntities inside a Level compound.
        const bool atRoot = format == JAVA_2844;
        const char* listName = atRoot ? "block_entities" : "TileEntities";
        auto entityAt = [](int x, int y, int z, const QByteArray& id) {
            auto* c = new TagCompound();
            c->appendNew(QSharedPointer<Tag>(new TagString("id", id)));
            c->appendNew(QSharedPointer<Tag>(new TagInt("x", x)));
            c->appendNew(QSharedPointer<Tag>(new TagInt("y", y)));
            c->appendNew(QSharedPointer<Tag>(new TagInt("z", z)));
            return QSharedPointer<Tag>(c);
        };

        // For these rows the platform follows the format, 2 for console formats, 1 for Bedrock and
        // 0 for Java, and all use version 100.
        InputChunk in(0, 0, 0, format >= CONSOLE_NBT ? 2 : format == BEDROCK ? 1 : 0, quint8(format), 100);
        TagCompound* parent = in.root;
        if (!atRoot) {
            parent = new TagCompound("Level");
            in.root->appendNew(QSharedPointer<Tag>(parent));
        }
        if (withList) {
            auto* list = new TagList(listName);
            list->appendNew(entityAt(1, 64, 2, "minecraft:chest"));
            parent->appendNew(QSharedPointer<Tag>(list));
        }

        Targets t(descriptor(0, JAVA_1451, 2730), descriptor(0, JAVA_1451, 2730));
        ChunkConverter conv(&in, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> out(conv.output);
        conv.mergeTileEntities(); // nothing queued: nothing changes
        // The merge is checked on the input chunk's own tags through parent; the empty first merge
        // neither creates nor removes the list.
        QCOMPARE(Chunk::findTag(parent, listName, Tag::LIST) != nullptr, withList);

        // Arguments are id, local x, local z and y; with the chunk at (0, 0) this chest lands
        // exactly on the existing one at x 1, y 64, z 2.
        conv.queueTileEntity("minecraft:chest", 1, 2, 64);   // same place as the chunk's own
        conv.queueTileEntity("minecraft:furnace", 3, 4, 10);
        conv.queueTileEntity("minecraft:furnace", 3, 4, 10);  // twice: added once
        // The test owns the queue; mergeTileEntities reads it and leaves it in place.
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        auto* noY = new TagCompound();
        noY->appendNew(QSharedPointer<Tag>(new TagInt("x", 9)));
        noY->appendNew(QSharedPointer<Tag>(new TagInt("z", 9)));
        pending->appendNew(QSharedPointer<Tag>(noY)); // skipped: no "y"

        // The chunk's own chest wins over the queued one at the same spot, the two furnaces
        // collapse to one and the y-less compound is dropped; with no list the merge creates one
        // holding the queued chest and furnace.
        conv.mergeTileEntities();
        auto* list = static_cast<TagList*>(Chunk::findTag(parent, listName, Tag::LIST));
        QVERIFY(list);
        QCOMPARE(list->childCount, 2);
        QStringList seen;
        for (int i = 0; i < list->childCount; ++i) {
            auto* c = static_cast<TagCompound*>(list->child(i));
            // Only queued copies carry their id under VXL_QueuedTileEntity, so a compound without
            // it is the chunk's original.
            auto* queued = static_cast<TagString*>(Chunk::findTag(c, "VXL_QueuedTileEntity", Tag::STRING));
            seen << (queued ? QString::fromUtf8(queued->value) : QStringLiteral("own"));
        }
        QCOMPARE(seen, withList ? (QStringList{"own", "minecraft:furnace"})
                                : (QStringList{"minecraft:chest", "minecraft:furnace"}));
        // Copies: the queue keeps its own compounds.
        QCOMPARE(pending->childCount, 4);
        // The queue still has all four entries, so duplicates are removed only while merging, and
        // the merged furnace is a different compound from the queued one.
        QVERIFY(list->child(list->childCount - 1) != pending->child(1));
    }

    // A JAVA_1451 input with no Level compound leaves the merge nowhere to put the queued chest,
    // so the root stays empty.
    void mergeWithoutLevelChangesNothing()
    {
        InputChunk in(0, 0, 0, 0, JAVA_1451, 2730);
        Targets t(descriptor(0, JAVA_1451, 2730), descriptor(0, JAVA_1451, 2730));
        ChunkConverter conv(&in, &t.targets, ConversionOptions(), false);
        std::unique_ptr<Chunk> out(conv.output);
        conv.queueTileEntity("minecraft:chest", 1, 2, 64);
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        conv.mergeTileEntities();
        QCOMPARE(in.root->childCount, 0);
    }

    void noInputConvertsNothing()
    {
        // With no input and no targets no output is built, convertInput returns null, and
        // convertEntities still accepts a compound without crashing.
        ChunkConverter conv(nullptr, nullptr, ConversionOptions(), false);
        QCOMPARE(conv.output, static_cast<Chunk*>(nullptr));
        QCOMPARE(conv.convertInput(), static_cast<Chunk*>(nullptr));
        conv.convertEntities(new TagCompound());
    }

    void setContextBindsChunksAndTarget_data()
    {
        QTest::addColumn<bool>("mixed");
        QTest::newRow("first target") << false;
        QTest::newRow("alternate target") << true;
    }
    // setContext hands the host the input and output chunks and the chosen target's index: a 2730
    // input with mixedComp against a 3465 first target uses index 1.
    void setContextBindsChunksAndTarget()
    {
        QFETCH(bool, mixed);
        Targets t(descriptor(0, JAVA_2844, 3465), descriptor(0, JAVA_1451, 2730));
        InputChunk in(0, 0, 0, 0, JAVA_1451, 2730);
        ConversionOptions options;
        options.mixedComp = mixed;
        ChunkConverter conv(&in, &t.targets, options, false);
        std::unique_ptr<Chunk> out(conv.output);
        RecordingHost host;
        conv.setContext(&host);
        QCOMPARE(conv.context, static_cast<LuaScriptHost*>(&host));
        QCOMPARE(host.input, static_cast<Chunk*>(&in));
        QCOMPARE(host.output, out.get());
        QCOMPARE(host.versionIndex, mixed ? 1 : 0);
        // Passing null unbinds the host again.
        conv.setContext(nullptr);
        QCOMPARE(conv.context, static_cast<LuaScriptHost*>(nullptr));
    }

    void queueTileEntity_data()
    {
        QTest::addColumn<int>("inVersion");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<int>("offsetX");
        QTest::addColumn<int>("expectX");
        QTest::addColumn<int>("expectY");
        // Input chunk at (5, 7); local (3, 4), output y 70.
        QTest::newRow("plain") << 2730 << false << 0 << 83 << 70;
        // Queued x stays in input-world blocks, chunk x * 16 + local x = 5 * 16 + 3 = 83, even
        // though offsetX 100 moves out->x to 5 - 100 = -95.
        QTest::newRow("offset: back to input coordinates") << 2730 << false << 100 << 83 << 70;
        // Raise on a 3465 input puts queued y 64 lower (70 becomes 6); on a 2730 input the option
        // changes nothing.
        QTest::newRow("raise") << 3465 << true << 0 << 83 << 6;
        QTest::newRow("raise option without effect") << 2730 << true << 0 << 83 << 70;
    }
    void queueTileEntity()
    {
        QFETCH(int, inVersion);
        QFETCH(bool, raise);
        QFETCH(int, offsetX);
        QFETCH(int, expectX);
        QFETCH(int, expectY);
        Targets t(descriptor(0, JAVA_1451, 2730), descriptor(0, JAVA_1451, 2730));
        InputChunk in(5, 7, 0, 0, inVersion >= 2844 ? JAVA_2844 : JAVA_1451, inVersion);
        ConversionOptions options;
        options.raise = raise;
        options.offsetX = offsetX;
        ChunkConverter conv(&in, &t.targets, options, false);
        std::unique_ptr<Chunk> out(conv.output);
        QCOMPARE(out->x, 5 - offsetX);
        conv.queueTileEntity("minecraft:chest", 3, 4, 70);
        conv.queueTileEntity("minecraft:furnace", 0, 0, -10);
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        QVERIFY(pending);
        // The queue is an unnamed list of unnamed compounds.
        QVERIFY(pending->name.isEmpty());
        QCOMPARE(pending->childCount, 2);
        QCOMPARE(pending->listType, Tag::COMPOUND);
        auto* first = static_cast<TagCompound*>(pending->child(0));
        QVERIFY(first->name.isEmpty());
        // INT_MIN stands for a missing int tag, so a missing coordinate fails the comparison
        // instead of reading garbage.
        auto intOf = [](TagCompound* c, const char* n) {
            auto* t = static_cast<TagInt*>(Chunk::findTag(c, n, Tag::INT));
            return t ? t->value : INT_MIN;
        };
        QCOMPARE(intOf(first, "x"), expectX);
        QCOMPARE(intOf(first, "y"), expectY);
        QCOMPARE(intOf(first, "z"), 7 * 16 + 4);
        auto* id = static_cast<TagString*>(Chunk::findTag(first, "VXL_QueuedTileEntity", Tag::STRING));
        QVERIFY(id);
        QCOMPARE(id->value, QByteArray("minecraft:chest"));
        auto* second = static_cast<TagCompound*>(pending->child(1));
        // Local (0, 0) in chunk x 5 gives x 80, and y -10 becomes -74 under the same 64-block
        // shift when raise applies.
        QCOMPARE(intOf(second, "x"), 5 * 16);
        QCOMPARE(intOf(second, "y"), raise && inVersion >= 2844 ? -74 : -10);
    }
};

} // namespace tst_chunkconverter

VXL_TEST_MAIN(tst_chunkconverter::TestChunkConverter)
#include "tst_chunkconverter.moc"
