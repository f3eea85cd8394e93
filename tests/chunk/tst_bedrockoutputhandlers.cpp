/*
 * Tests the Bedrock output side of chunk conversion: a Java 2844 input chunk goes through
 * ChunkConverter into a ChunkBedrock. The tests then check where blocks land by height, how
 * palettes are shared, the water layer, the bedrock floor, heightmaps, 2D and 3D biomes, scheduled
 * ticks, entity lists handed through the Lua script, and a round trip through the serialised
 * record bundle. A single HandlerFixture, built in initTestCase, supplies the table sets per
 * edition and version and the Lua script hosts. Run wraps one converter and owns its output chunk.
 * Some tests rewrite the fixture's main script and then write HandlerFixture::mainLua() back, so
 * that hosts made by later tests get the full script again.
 */
#include "handlerfixture.h"
#include "testsupport.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/sectionfunctions.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "nbt/tags.h"

#include <QPointer>
#include <QProcess>
#include <QtTest>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_bedrockoutputhandlers {

namespace {

// One conversion into a Bedrock chunk: a Java 2844 input (DataVersion 3463
// by default, so raise and addBedrock reach the handlers for older targets)
// and its converter. Owns the output chunk and the queued tile entities.
struct Run
{
    Run(HandlerFixture& fx, int version, quint8 dimension = 0, ConversionOptions options = noDepthFixer(), int x = 0,
        int z = 0)
        : input(new ChunkJavaV2844(x, z, dimension))
    {
        // Every run turns mixedComp off, whatever options the caller passed in.
        options.mixedComp = false;
        // The final false builds an ordinary output converter; neighbourRulesFromThePreparedChunk
        // passes true to get an intermediate ChunkInternal instead.
        conv.reset(new ChunkConverter(input.get(), fx.targets(EDITION_JAVA, EDITION_BEDROCK, version), options, false));
        // The chunk the converter created is owned from here by output and freed with the Run.
        output.reset(conv->output);
    }
    // The queued tile-entity list built by setBlock is freed here; raiseLiftsBlocksNotTileEntities
    // reads it before that.
    ~Run() { delete conv->pendingTileEntities; }

    // Default options with addBedrock off, so finish() writes no bedrock floor unless a test turns
    // it on again.
    static ConversionOptions noDepthFixer()
    {
        ConversionOptions o;
        o.addBedrock = false;
        return o;
    }

    // Every Run targets Bedrock, so the output can be cast directly.
    ChunkBedrock* out() const { return static_cast<ChunkBedrock*>(output.get()); }
    BlockStorage* layer(int section, int index = 0) const
    {
        // The section index is taken as quint8, so negative sections wrap: section -1 is looked up
        // as 255 and section -4 as 252.
        SubChunk& entry = out()->subChunks[quint8(section)];
        // Gives null when the sub-chunk has no storage at that index, for example layer 1 of a
        // section without water.
        return int(entry.storages.size()) > index ? entry.storages.at(size_t(index)).get() : nullptr;
    }
    // The palette entry at local (x, z) and height y of a layer; null where there is none.
    const BlockState* at(int x, int z, int y, int layerIndex = 0) const
    {
        // floorDiv16 rounds down, so y -1 gives section -1 and y -64 gives section -4.
        const BlockStorage* l = layer(floorDiv16(y), layerIndex);
        if (!l)
            return nullptr;
        // Cells are laid out x-major, then z, then local y: (5, 6, 33) gives 5 * 256 + 6 * 16 + 1
        // = 1377. Because y & 15 works on two's complement, y -1 gives local height 15.
        const quint16 i = l->indices[x * 256 + z * 16 + (y & 15)];
        // An index that lies outside the palette gives null instead of reading past the states.
        return i < l->states.size() ? l->states.at(i) : nullptr;
    }
    QByteArray nameAt(int x, int z, int y, int layerIndex = 0) const
    {
        const BlockState* s = at(x, z, y, layerIndex);
        // An empty array stands for a cell without a state, so comparisons fail without crashing.
        return s ? s->fullName() : QByteArray();
    }

    std::unique_ptr<ChunkJavaV2844> input;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> output;
};

// Builds a named Java input stamped with DataVersion 3463. The key becomes the converter's cache
// key. In these tests waterlogged 0 means unspecified, 1 means waterlogged and 2 means marked dry
// (see waterLayer_data).
BlockState java(const QByteArray& name, const QByteArray& states, qint32 key, quint8 waterlogged = 0)
{
    BlockState b = HandlerFixture::nameStates(name, states, key, 3463);
    b.waterlogged = waterlogged;
    return b;
}

int sectionCount(const ChunkBedrock* out)
{
    // Sections stays null until a sub-chunk is created, which counts as zero sections.
    return out->Sections ? out->Sections->childCount : 0;
}

quint16 le16(const QByteArray& bytes, int offset)
{
    // Reads an unsigned 16-bit little-endian value: the bytes 0x31 0x00 give 49.
    return quint16(quint8(bytes.at(offset)) | (quint8(bytes.at(offset + 1)) << 8));
}

} // namespace

class TestBedrockOutputHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtureTables_data();
    void fixtureTables();
    void fixtureScript();

    void heightLimits_data();
    void heightLimits();
    void raiseLiftsBlocksNotTileEntities();
    void equalStatesShareOnePaletteEntry();
    void clearKeyNeverShadowsABlock();
    void staleIndicesAreBoundAgain();
    void waterLayer_data();
    void waterLayer();
    void bedrockFloor();
    void biomes3D();
    void heightmapAndBiomes2D();
    void scheduledTicks_data();
    void scheduledTicks();
    void flowingWaterTickKeepsItFlowing();
    void entitiesThroughTheScript();
    void entitiesWithoutRuntimeAreFreed();
    void emptyChunksLeaveTheScriptOut_data();
    void emptyChunksLeaveTheScriptOut();
    void nullTablesGiveNoEntries();
    void neighbourRulesFromThePreparedChunk();
    void serialisesToARecordBundle_data();
    void serialisesToARecordBundle();

private:
    // Shared by every test and created once in initTestCase.
    std::unique_ptr<HandlerFixture> m_fx;
};

void TestBedrockOutputHandlers::initTestCase()
{
    m_fx.reset(new HandlerFixture());
    // In QtTest, a failed initTestCase skips all other test functions, so none of them run without
    // the fixture.
    QVERIFY(m_fx->ok());
}

// The shared fixture's tables give each edition's own spelling of a block,
// whichever edition the input comes from.
void TestBedrockOutputHandlers::fixtureTables_data()
{
    // Edition numbers as the rows use them: 0 is Java, 1 is Bedrock, and 2 and 3 are the console
    // editions; the render row has -1 as output.
    QTest::addColumn<int>("inputEdition");
    QTest::addColumn<int>("outputEdition");
    QTest::addColumn<int>("outputVersion");
    QTest::addColumn<QByteArray>("name"); // NAME_STATES input
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QByteArray>("expectedId");
    QTest::addColumn<QByteArray>("expectedData");

    QTest::newRow("java stone to bedrock") << 0 << 1 << 20080000 << QByteArray("minecraft:stone") << QByteArray()
                                           << QByteArray("stone") << QByteArray();
    QTest::newRow("java grass to bedrock") << 0 << 1 << 20080000 << QByteArray("grass_block")
                                           << QByteArray("snowy=false") << QByteArray("grass") << QByteArray();
    QTest::newRow("java stone to legacy java") << 0 << 0 << 1343 << QByteArray("stone") << QByteArray()
                                               << QByteArray("1") << QByteArray("0");
    QTest::newRow("java chest to 2844") << 0 << 0 << 3120 << QByteArray("chest") << QByteArray("facing=north")
                                        << QByteArray("chest") << QByteArray("facing=north");
    QTest::newRow("bedrock bedrock to java") << 1 << 0 << 2975 << QByteArray("bedrock") << QByteArray()
                                             << QByteArray("bedrock") << QByteArray();
    // Kelp has no record in this target's table, so convert gives null and the row expects an
    // empty id.
    QTest::newRow("java kelp to console: none") << 0 << 2 << 12 << QByteArray("kelp") << QByteArray()
                                                << QByteArray() << QByteArray();
    QTest::newRow("java water to console") << 0 << 3 << 12 << QByteArray("water") << QByteArray("level=0")
                                           << QByteArray("9") << QByteArray();
    // An output edition of -1 still yields a table set whose blocks keep the input's spelling.
    QTest::newRow("bedrock stone to render") << 1 << -1 << 0 << QByteArray("stone") << QByteArray()
                                             << QByteArray("stone") << QByteArray();
}

void TestBedrockOutputHandlers::fixtureTables()
{
    QFETCH(int, inputEdition);
    QFETCH(int, outputEdition);
    QFETCH(int, outputVersion);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, states);
    QFETCH(QByteArray, expectedId);
    QFETCH(QByteArray, expectedData);

    ConversionTableSet* set = m_fx->targets(inputEdition, outputEdition, outputVersion);
    // Java targets from 2844 and Bedrock targets from 18000002 carry a second version; every other
    // target carries one.
    const bool tall = (outputEdition == 0 && outputVersion >= 2844) || (outputEdition == 1 && outputVersion >= 18000002);
    QCOMPARE(set->versions.size(), tall ? 2 : 1);
    QCOMPARE(set->tables.size(), set->versions.size());
    // tables.at(0) belongs to the first version, and that version has to carry both a blocks and a
    // biomes table.
    const ConversionTableInterface* blocks = set->tables.at(0).value("blocks");
    QVERIFY(blocks);
    QVERIFY(set->tables.at(0).value("biomes"));

    // The input uses key 1 and DataVersion 3000 in every row.
    const BlockState input = HandlerFixture::nameStates(name, states, 1, 3000);
    const BlockState* out = blocks->convert(input, 255);
    // An empty expected id means the table has no record for the input.
    if (expectedId.isEmpty()) {
        QVERIFY(!out);
        return;
    }
    QVERIFY(out);
    QCOMPARE(out->id(), expectedId);
    QCOMPARE(out->data, expectedData);
    // The converted state carries the block format of the set's first version.
    QCOMPARE(out->blockFormat, set->versions.at(0).blockFormat);
}

// Tile entities, light bytes and the always-waterlogged flag reach the
// converted states, and the script hands the entity lists back.
void TestBedrockOutputHandlers::fixtureScript()
{
    ConversionTableSet* set = m_fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
    // The 20080000 set's second version is 17041001.
    QCOMPARE(set->versions.at(1).version, 17041001);
    const ConversionTableInterface* blocks = set->tables.at(0).value("blocks");
    const BlockState* chest = blocks->convert(HandlerFixture::nameStates("chest", "facing=north", 1), 255);
    QVERIFY(chest);
    QCOMPARE(chest->tileEntity, QByteArray("chest"));
    const BlockState* kelp = blocks->convert(HandlerFixture::nameStates("kelp", "", 2), 255);
    // Kelp is tagged always-waterlogged, which is what gives it a water layer in waterLayer and
    // bedrockFloor.
    QVERIFY(kelp && BlockTags::isAlwaysWaterlogged(kelp->tags));
    const BlockState* stone = blocks->convert(HandlerFixture::nameStates("stone", "", 3), 255);
    QVERIFY(stone);
    QCOMPARE(BlockTags::lightByte(stone->tags), quint8(63));
    const BlockState* glow = blocks->convert(HandlerFixture::nameStates("glowstone", "", 4), 255);
    // Glowstone's light byte carries emission 15.
    QVERIFY(glow && BlockTags::emission(BlockTags::lightByte(glow->tags)) == 15);
    const BlockState* stairs = blocks->convert(HandlerFixture::nameStates("oak_stairs", "facing=north,half=bottom", 5), 255);
    // Stairs are flagged for neighbour rules; the table alone gives them the straight shape, which
    // neighbourRulesFromThePreparedChunk later refines.
    QVERIFY(stairs && BlockTags::hasNeighbourRules(stairs->tags));
    QCOMPARE(stairs->data, QByteArray("shape=straight"));
    // A bare numeric state with id 7 and data 0 also finds a record.
    const BlockState* numericBedrock = blocks->convert(BlockState(7, 0), 255);
    QVERIFY(numericBedrock);
    QCOMPARE(numericBedrock->fullName(), QByteArray("minecraft:bedrock"));

    // Numeric inputs (old Java and console chunks) find their records too.
    ConversionTableSet* fromConsole = m_fx->targets(EDITION_X360, EDITION_BEDROCK, 20080000);
    // The third idData argument is the cache key, as equalStatesShareOnePaletteEntry shows with
    // key 2.
    const BlockState* consoleStone = fromConsole->tables.at(0).value("blocks")->convert(HandlerFixture::idData(1, 0, 1, 12), 255);
    QVERIFY(consoleStone);
    QCOMPARE(consoleStone->fullName(), QByteArray("minecraft:stone"));
    ConversionTableSet* fromLegacy = m_fx->targets(EDITION_JAVA, EDITION_JAVA, 3120);
    // Numeric id 54 with data 2 comes out as a north-facing chest in the 3120 Java target.
    const BlockState* legacyChest = fromLegacy->tables.at(0).value("blocks")->convert(HandlerFixture::idData(54, 2, 1, 0), 255);
    QVERIFY(legacyChest);
    QCOMPARE(legacyChest->data, QByteArray("facing=north"));

    ConversionTableInterface::Output biome;
    // The biome lookup by name gives the output id "37", which biomes3D and heightmapAndBiomes2D
    // then expect in their bytes.
    QVERIFY(set->tables.at(0).value("biomes")->findOutputById("minecraft:badlands", "", -1, 255, &biome));
    QCOMPARE(biome.outId, QByteArray("37"));
    QCOMPARE(biome.grassTint, 0xFFFF0000u);

    std::unique_ptr<LuaScriptHost> host = m_fx->host(set);
    QVERIFY(host && host->luaRuntime());
    // Builds the compound in the shape ConvertChunk receives: a TileEntities list holding one
    // queued entry, and an empty Entities list.
    auto* compound = new TagCompound("");
    auto* tiles = new TagList("TileEntities");
    auto* queued = new TagCompound("");
    queued->addChild(new TagString("VXL_QueuedTileEntity", "chest"));
    tiles->addChild(queued);
    compound->addChild(tiles);
    compound->addChild(new TagList("Entities"));
    QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(compound);
    Tag* result = nullptr;
    ConversionContext cc;
    // ConvertChunk hands back the same compound, and the queued entry gains an "id" string copied
    // from its VXL_QueuedTileEntity value.
    host->luaRuntime()->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, compound),
                                     Q_ARG(ConversionContext, cc));
    QVERIFY(!host->luaRuntime()->hasError());
    QCOMPARE(result, static_cast<Tag*>(compound));
    QVERIFY(queued->contains("id", Tag::STRING));
    QCOMPARE(static_cast<TagString*>(queued->lastFound)->value, QByteArray("chest"));

    auto* level = new TagCompound("");
    QSharedPointer<LuaObject> keepLevel = LuaObject::sharedOf<LuaObject>(level);
    cc.versionOut = 20080000;
    // ConvertLevel takes its arguments in the other order and writes the context's versionOut into
    // the level as VXL_VersionOut.
    host->luaRuntime()->callFunction("ConvertLevel", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                     Q_ARG(Tag*, level));
    QCOMPARE(result, static_cast<Tag*>(level));
    QVERIFY(level->contains("VXL_VersionOut", Tag::INT));
    QCOMPARE(static_cast<TagInt*>(level->lastFound)->value, 20080000);

    // No script: hosts start without a runtime.
    QVERIFY(m_fx->writeMainLua(QByteArray()));
    QVERIFY(!m_fx->host(set)->luaRuntime());
    QVERIFY(m_fx->writeMainLua(HandlerFixture::mainLua()));
}

// Heights a Bedrock chunk of the version holds; everything else is dropped
// without creating a sub-chunk.
void TestBedrockOutputHandlers::heightLimits_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("layer");
    // Each row is run once as a set and once as a clear.
    QTest::addColumn<int>("section"); // -100: dropped

    // 256 lies above the old 0 to 255 range but is kept in tall worlds, as section 16.
    QTest::newRow("256 in a tall world") << 20080000 << 3 << 256 << 0 << 16;
    QTest::newRow("256 before tall worlds") << 17041001 << 3 << 256 << 0 << -100;
    QTest::newRow("255 before tall worlds") << 17041001 << 3 << 255 << 0 << 15;
    QTest::newRow("-1 in a tall world") << 20080000 << 3 << -1 << 0 << -1;
    QTest::newRow("-1 before tall worlds") << 17041001 << 3 << -1 << 0 << -100;
    // -2032 is -127 * 16, the lowest section that is kept; one block lower is dropped.
    QTest::newRow("-2032 lowest") << 20080000 << 3 << -2032 << 0 << -127;
    QTest::newRow("-2033") << 20080000 << 3 << -2033 << 0 << -100;
    QTest::newRow("2031") << 20080000 << 3 << 2031 << 0 << -100;
    // Local x 16 lies outside the chunk, and layer 1 cannot be written directly, so both are
    // dropped.
    QTest::newRow("x 16") << 20080000 << 16 << 10 << 0 << -100;
    QTest::newRow("layer 1") << 20080000 << 3 << 10 << 1 << -100;
}

void TestBedrockOutputHandlers::heightLimits()
{
    QFETCH(int, version);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, layer);
    QFETCH(int, section);

    // Set and clear go through the same height checks, and a clear that is kept writes air.
    for (bool clear : {false, true}) {
        Run run(*m_fx, version);
        const BlockState stone = java("stone", "", 1);
        if (clear)
            run.conv->clearBlock(0, quint8(x), 5, qint16(y), quint8(layer));
        else
            run.conv->setBlock(&stone, quint8(x), 5, qint16(y), quint8(layer));
        if (section == -100) {
            QCOMPARE(sectionCount(run.out()), 0);
            continue;
        }
        // A kept write creates exactly one sub-chunk.
        QCOMPARE(sectionCount(run.out()), 1);
        QVERIFY(run.layer(section));
        QVERIFY(run.layer(section)->modified);
        QCOMPARE(run.nameAt(x, 5, y), clear ? QByteArray("minecraft:air") : QByteArray("minecraft:stone"));
        // The Y tag holds the signed section index, so -127 for y -2032 and -1 for y -1.
        QCOMPARE(run.out()->subChunks[quint8(section)].Y->value, qint8(section));
        // Each new sub-chunk records the chunk's subChunkVersion.
        QCOMPARE(int(run.out()->subChunks[quint8(section)].Version->value),
                 run.out()->versionInfo.subChunkVersion);
    }
}

// A tall input converted to an older version with raise: blocks move up by
// 64, their queued tile entities stay where the input had them, heights
// count from the new position.
void TestBedrockOutputHandlers::raiseLiftsBlocksNotTileEntities()
{
    ConversionOptions options = Run::noDepthFixer();
    options.raise = true;
    options.offsetX = 2;
    // A 17041001 target is not tall, so raise takes effect; the input chunk is at (3, -1).
    Run run(*m_fx, 17041001, 0, options, 3, -1);
    QVERIFY(run.conv->conversionContext.raise);
    // The output chunk x is the input x minus offsetX: 3 - 2 = 1.
    QCOMPARE(run.out()->x, 1);

    const BlockState chest = java("chest", "facing=north", 1);
    const BlockState stone = java("stone", "", 2);
    run.conv->setBlock(&chest, 1, 2, 0, 0);
    run.conv->setBlock(&stone, 3, 4, 0, 0);

    // Input y 0 is written at y 64, which is section 4.
    QCOMPARE(run.nameAt(1, 2, 64), QByteArray("minecraft:chest"));
    QCOMPARE(run.nameAt(3, 4, 64), QByteArray("minecraft:stone"));
    // Section 0 stays uncreated, because every raised write landed in section 4.
    QVERIFY(!run.layer(0));

    QVERIFY(run.conv->pendingTileEntities);
    QCOMPARE(run.conv->pendingTileEntities->childCount, 1);
    auto* queued = static_cast<TagCompound*>(run.conv->pendingTileEntities->child(0));
    // The tile entity keeps input chunk coordinates and the unraised height: x = 3 * 16 + 1 = 49,
    // y = 0, z = -1 * 16 + 2 = -14.
    QCOMPARE(Chunk::intValue(queued, "x", -1), (1 + 2) * 16 + 1);
    QCOMPARE(Chunk::intValue(queued, "y", -1), 0);
    QCOMPARE(Chunk::intValue(queued, "z", -1), -1 * 16 + 2);
    QVERIFY(queued->contains("VXL_QueuedTileEntity", Tag::STRING));
    QCOMPARE(static_cast<TagString*>(queued->lastFound)->value, QByteArray("chest"));

    // 1.17.41 keeps its heights in Data2D: little-endian at (z * 16 + x) * 2.
    const QByteArray& heights = run.out()->Data2D->data;
    // Data2D has 768 bytes: 512 for 256 16-bit heights, then 256 biome bytes.
    QCOMPARE(heights.size(), 768);
    // Column (3, 4) is at byte (4 * 16 + 3) * 2 = 134, and the stone at raised y 64 gives height
    // 65.
    QCOMPARE(le16(heights, (4 * 16 + 3) * 2), quint16(65));
    QCOMPARE(le16(heights, (2 * 16 + 1) * 2), quint16(0)); // a chest closes no face
}

void TestBedrockOutputHandlers::equalStatesShareOnePaletteEntry()
{
    Run run(*m_fx, 20080000);
    // Unconverted input first: the air it becomes is the layer's air.
    const BlockState unknown = java("no_such_block", "", 7);
    // The unknown block converts to air, so the first palette entry is air and becomes the layer's
    // airIndex.
    run.conv->setBlock(&unknown, 0, 0, 0, 0);
    BlockStorage* layer = run.layer(0);
    QVERIFY(layer);
    QCOMPARE(layer->states.size(), 1);
    QVERIFY(layer->states.at(0)->isAir);
    QCOMPARE(layer->airIndex, quint16(0));

    // A named and a numeric input that convert to the same state.
    const BlockState named = java("stone", "", 1);
    // A numeric id 1, data 0 input with cache key 2, which converts to the same stone as the named
    // input.
    BlockState numeric = HandlerFixture::idData(1, 0, 2, 1343);
    run.conv->setBlock(&named, 1, 0, 0, 0);
    run.conv->setBlock(&numeric, 2, 0, 0, 0);
    run.conv->setBlock(&named, 3, 0, 0, 0); // from the cache
    run.conv->clearBlock(0, 4, 0, 0, 0);
    // Two palette entries, air and stone, even though keys 1 and 2 arrive through different input
    // formats; equal converted states are deduplicated.
    QCOMPARE(layer->states.size(), 2);
    // indices[x * 256] is cell (x, 0, 0).
    QCOMPARE(layer->indices[1 * 256], quint16(1));
    QCOMPARE(layer->indices[2 * 256], quint16(1));
    QCOMPARE(layer->indices[3 * 256], quint16(1));
    // The clear reuses air index 0 instead of adding another air entry.
    QCOMPARE(layer->indices[4 * 256], quint16(0));
    QCOMPARE(layer->cache.size(), size_t(3));
    // Both keys point at the same palette index 1.
    QCOMPARE(layer->cache.find(1)->index, quint16(1));
    QCOMPARE(layer->cache.find(2)->index, quint16(1));

    // Another section starts its own palette; its first air is a clear.
    run.conv->clearBlock(0, 0, 0, 20, 0);
    run.conv->setBlock(&named, 0, 1, 20, 0);
    BlockStorage* upper = run.layer(1);
    QCOMPARE(upper->states.size(), 2);
    QCOMPARE(upper->airIndex, quint16(0));
    QCOMPARE(run.nameAt(0, 1, 20), QByteArray("minecraft:stone"));
}

// Input handlers other than the Bedrock one clear with key 0, which may also
// be the cache key of a real block of the same section.
void TestBedrockOutputHandlers::clearKeyNeverShadowsABlock()
{
    Run run(*m_fx, 20080000);
    // The stone uses key 0, the same key the clears use.
    const BlockState stone = java("stone", "", 0);
    run.conv->clearBlock(0, 0, 0, 5, 0);
    run.conv->setBlock(&stone, 1, 0, 5, 0);
    // This clear comes after key 0 was cached for stone, and it still has to write air.
    run.conv->clearBlock(0, 2, 0, 5, 0);
    QCOMPARE(run.nameAt(0, 0, 5), QByteArray("minecraft:air"));
    QCOMPARE(run.nameAt(1, 0, 5), QByteArray("minecraft:stone"));
    QCOMPARE(run.nameAt(2, 0, 5), QByteArray("minecraft:air"));
}

// A cached or remembered index that no longer names a palette entry (the
// palette changed under the cache) is never written.
void TestBedrockOutputHandlers::staleIndicesAreBoundAgain()
{
    Run run(*m_fx, 20080000);
    const BlockState stone = java("stone", "", 1);
    run.conv->setBlock(&stone, 0, 0, 0, 0);
    run.conv->clearBlock(0, 1, 0, 0, 0);
    BlockStorage* layer = run.layer(0);
    // Forces the cache entry and airIndex past the two-entry palette to simulate a stale binding.
    layer->cache.find(1)->index = 40;
    layer->airIndex = 41;
    run.conv->setBlock(&stone, 2, 0, 0, 0);
    run.conv->clearBlock(0, 3, 0, 0, 0);
    // The next set and clear must rebind, so every written index stays inside the palette.
    for (int x = 0; x < 4; ++x)
        QVERIFY(layer->indices[x * 256] < layer->states.size());
    QCOMPARE(run.nameAt(2, 0, 0), QByteArray("minecraft:stone"));
    QCOMPARE(run.nameAt(3, 0, 0), QByteArray("minecraft:air"));
    QVERIFY(layer->airIndex < layer->states.size());
}

void TestBedrockOutputHandlers::waterLayer_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("waterlogged");
    QTest::addColumn<bool>("water");

    // Rows cover an explicitly waterlogged input, kelp with the always-waterlogged tag left
    // unspecified, the same kelp marked dry, and a plain block.
    QTest::newRow("waterlogged input") << QByteArray("stone") << 1 << true;
    QTest::newRow("always waterlogged, unspecified") << QByteArray("kelp") << 0 << true;
    QTest::newRow("always waterlogged, marked dry") << QByteArray("kelp") << 2 << false;
    QTest::newRow("plain") << QByteArray("stone") << 0 << false;
}

void TestBedrockOutputHandlers::waterLayer()
{
    QFETCH(QByteArray, name);
    QFETCH(int, waterlogged);
    QFETCH(bool, water);

    Run run(*m_fx, 20080000);
    const BlockState block = java(name, "", 1, quint8(waterlogged));
    const BlockState stone = java("stone", "", 2);
    // Stone at (0, 0, 33) creates section 2 first, so cell 0 of the water layer has to read as
    // air.
    run.conv->setBlock(&stone, 0, 0, 33, 0);
    // Two cells at y 33 and 34, which are local heights 1 and 2 of section 2.
    run.conv->setBlock(&block, 5, 6, 33, 0);
    run.conv->setBlock(&block, 7, 8, 34, 0);
    const SubChunk& entry = run.out()->subChunks[2];
    // A second storage exists only when water is needed, and the BlockStorages tag count follows
    // it.
    QCOMPARE(entry.storages.size(), size_t(water ? 2 : 1));
    QCOMPARE(entry.BlockStorages->childCount, water ? 2 : 1);
    QCOMPARE(run.nameAt(5, 6, 33), QByteArray("minecraft:") + name);
    if (!water)
        return;
    BlockStorage* layer = run.layer(2, 1);
    QVERIFY(layer->modified);
    QCOMPARE(layer->states.size(), 2);
    QVERIFY(layer->states.at(0)->isAir);
    QCOMPARE(layer->states.at(1)->fullName(), QByteArray("minecraft:water"));
    QCOMPARE(layer->states.at(1)->blockFormat, qint32(BlockState::NAME_STATES));
    QCOMPARE(layer->airIndex, quint16(0));
    // 5 * 256 + 6 * 16 + 1 = 1377, the cell at (5, 6, 33).
    QCOMPARE(layer->indices[5 * 256 + 6 * 16 + 1], quint16(1));
    QCOMPARE(layer->indices[7 * 256 + 8 * 16 + 2], quint16(1));
    QCOMPARE(layer->indices[0], quint16(0));
    // Exactly the two waterlogged cells hold water; every other cell of the layer is air.
    int waterCells = 0;
    for (int i = 0; i < BlockStorage::kBlocks; ++i)
        waterCells += layer->indices[i] == 1;
    QCOMPARE(waterCells, 2);
}

void TestBedrockOutputHandlers::bedrockFloor()
{
    // Nether: nothing, even when the flag is forced on.
    {
        // A nether chunk gets no floor even with addBedrock forced on after construction, and no
        // sub-chunk is created.
        Run nether(*m_fx, 17041001, 1);
        nether.conv->conversionContext.addBedrock = true;
        nether.conv->finish();
        QCOMPARE(sectionCount(nether.out()), 0);
    }

    ConversionOptions options = Run::noDepthFixer();
    options.addBedrock = true;
    Run run(*m_fx, 17041001, 0, options);
    QVERIFY(run.conv->conversionContext.addBedrock);
    const BlockState kelp = java("kelp", "", 1);
    const BlockState stone = java("stone", "", 2);
    // Kelp at y 0 is replaced by the floor, and so is its water in layer 1.
    run.conv->setBlock(&kelp, 3, 4, 0, 0);
    run.conv->setBlock(&stone, 3, 4, 1, 0);
    run.conv->finish();

    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            QCOMPARE(run.nameAt(x, z, 0), QByteArray("minecraft:bedrock"));
            // Layer 1 of y 0 reads as air in every column, so the water that kelp brought is
            // removed too.
            QCOMPARE(run.nameAt(x, z, 0, 1), QByteArray("minecraft:air"));
        }
    }
    QCOMPARE(run.nameAt(3, 4, 1), QByteArray("minecraft:stone"));
    // Both layers are marked modified, and the floor adds no section beyond section 0.
    QVERIFY(run.layer(0)->modified && run.layer(0, 1)->modified);
    QCOMPARE(sectionCount(run.out()), 1);

    // Without the flag the floor is left alone.
    Run plain(*m_fx, 17041001);
    plain.conv->clearBlock(0, 5, 5, 0, 0);
    plain.conv->setBlock(&stone, 3, 4, 1, 0);
    plain.conv->finish();
    QCOMPARE(plain.nameAt(5, 5, 0), QByteArray("minecraft:air"));
}

// The 3D biome bytes after the heightmap, checked by an outside decoder.
void TestBedrockOutputHandlers::biomes3D()
{
    Run run(*m_fx, 20080000);
    const BlockState stone = java("stone", "", 1);
    // y 48 puts stone in section 3, the highest section with blocks.
    run.conv->setBlock(&stone, 0, 0, 48, 0); // section 3: the highest complete one
    // The clear at y -64 creates section -4, the lowest.
    run.conv->clearBlock(0, 0, 0, -64, 0);
    // Section 20 has a sub-chunk record, but one whose only layer is empty.
    SubChunk& high = run.out()->subChunks[20];
    // Section 20 gets a record through ensureSubChunk, with no blocks written into it.
    QVERIFY(run.out()->ensureSubChunk(high, 20, 9));

    // Plains over the whole height from -64 upward, 384 blocks.
    run.conv->setBiomes("plains", 3463, 0, 0, -64, 16, 16, 384);
    // Badlands over a box two wide in x, one in z and three high, from (4, 8, 2): 2 * 1 * 3 = 6
    // cells, all in section 0.
    run.conv->setBiomes("minecraft:badlands", 3463, 4, 8, 2, 2, 1, 3); // section 0 gets two biomes
    // A biome name without a record writes nothing.
    run.conv->setBiomes("nowhere", 3463, 0, 0, 0, 16, 16, 16);          // no entry: nothing
    run.conv->finish();

    // The first 512 bytes are the heightmap; the per-section biome entries follow.
    const QByteArray data = run.out()->Data3D->data;
    QVERIFY(data.size() > 512);
    // The bytes are written to a temporary file and decoded by the Python script below, run
    // through python3.
    const QString dir = vxltest::makeTempDir(QStringLiteral("biomes"));
    QVERIFY(vxltest::writeFile(dir + "/data3d.bin", data));

    // Entries bottom first after 512 bytes: 0xFF none; else header
    // bits * 2 + 1, then one 32-bit id (bits 0) or words, count and ids.
    const char* decoder = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
p = 512
out = []
while p < len(d):
    h = d[p]; p += 1
    if h == 0xFF:
        out.append('none'); continue
    bits = h >> 1
    if bits == 0:
        out.append('one:%d' % struct.unpack_from('<I', d, p)[0]); p += 4; continue
    per = 32 // bits
    nwords = (4096 + per - 1) // per
    words = struct.unpack_from('<%dI' % nwords, d, p); p += 4 * nwords
    n = struct.unpack_from('<I', d, p)[0]; p += 4
    ids = struct.unpack_from('<%dI' % n, d, p); p += 4 * n
    def at(x, z, y):
        i = x * 256 + z * 16 + y
        return ids[(words[i // per] >> ((i % per) * bits)) & ((1 << bits) - 1)]
    count = sum(1 for x in range(16) for z in range(16) for y in range(16) if at(x, z, y) == 37)
    out.append('many:%s:%d,%d,%d:%d' % ('/'.join(map(str, ids)), at(4, 8, 2), at(5, 8, 4), at(6, 8, 2), count))
print(' '.join(out))
)PY";
    // The decoder prints one token per section, from the lowest upwards.
    QProcess py;
    py.start(vxltest::python3(), {QStringLiteral("-c"), QString::fromLatin1(decoder), dir + "/data3d.bin"});
    QVERIFY(py.waitForFinished(30000));
    QCOMPARE(py.exitCode(), 0);
    const QStringList entries = QString::fromUtf8(py.readAllStandardOutput()).trimmed().split(' ');
    // Sections -4 to 20 give 25 entries; section 20 is included because it has a record.
    QCOMPARE(entries.size(), 25); // sections -4 to 20
    for (int s = -4; s <= 20; ++s) {
        const QString& e = entries.at(s + 4);
        // Sections above 3, section 20 included, have no blocks and come out as "none".
        if (s > 3)
            QCOMPARE(e, QStringLiteral("none"));
        else if (s == 0)
            QCOMPARE(e, QStringLiteral("many:1/37:37,37,1:6")); // 2 x 1 columns, 3 heights
        else
            QCOMPARE(e, QStringLiteral("one:1"));
    }

    // The heightmap part is untouched (stone at y 48 of column 0, 0).
    QCOMPARE(le16(data, 0), quint16(49));

    // A nether chunk writes sections 8 down to 0; without storages all
    // none, and a second finish does not append twice.
    Run nether(*m_fx, 20080000, 1);
    nether.conv->setBlock(&stone, 0, 0, 10, 0);
    nether.conv->finish();
    // Calling finish a second time leaves the size at 512 + 9, so the entries are not appended
    // again.
    nether.conv->finish();
    QCOMPARE(nether.out()->Data3D->data.size(), 512 + 9);
    QCOMPARE(nether.out()->Data3D->data.mid(512), QByteArray(9, char(0xFF)));

    // Storages but an empty palette: the dimension's default biome.
    Run end(*m_fx, 20080000, 2);
    end.conv->setBlock(&stone, 0, 0, 10, 0);
    // 24 biome storages with empty palettes make finish fall back to the dimension's default
    // biome.
    end.out()->biomeStorages.resize(24);
    end.conv->finish();
    const QByteArray endBytes = end.out()->Data3D->data.mid(512);
    // One five-byte entry, made of a header and one 32-bit id, and eight one-byte 0xFF entries
    // give 13 bytes.
    QCOMPARE(endBytes.size(), 8 * 1 + 5);
    // Header 1 means bits 0, so a single little-endian 32-bit id follows, as the decoder reads it.
    QCOMPARE(endBytes.left(5), QByteArray("\x01\x09\x00\x00\x00", 5));
}

// 1.17.41: heights and 2D biomes share Data2D (heights at (z * 16 + x) * 2,
// biome bytes at 512 + z * 16 + x).
void TestBedrockOutputHandlers::heightmapAndBiomes2D()
{
    Run run(*m_fx, 17041001);
    const BlockState stone = java("stone", "", 1);
    const BlockState water = java("water", "level=0", 2);
    const BlockState chest = java("chest", "facing=north", 3);
    const BlockState glow = java("glowstone", "", 4);
    run.conv->setBlock(&stone, 3, 4, 10, 0);
    // A lower block in the same column leaves its height at 11.
    run.conv->setBlock(&stone, 3, 4, 5, 0); // lower: no change
    run.conv->setBlock(&water, 6, 7, 20, 0);
    run.conv->setBlock(&chest, 8, 9, 30, 0);
    run.conv->setBlock(&glow, 10, 11, 40, 0);
    const QByteArray& d = run.out()->Data2D->data;
    // Stone at y 10 gives height 11, so the height is one above the top block.
    QCOMPARE(le16(d, (4 * 16 + 3) * 2), quint16(11));
    QCOMPARE(le16(d, (7 * 16 + 6) * 2), quint16(21)); // liquids count
    // The chest closes no face and leaves its column at 0.
    QCOMPARE(le16(d, (9 * 16 + 8) * 2), quint16(0));  // nothing closed
    QCOMPARE(le16(d, (11 * 16 + 10) * 2), quint16(41));

    // Badlands over columns x 2 to 4 and z 5 to 6, from y 0 upward.
    run.conv->setBiomes("badlands", 3463, 2, 5, 0, 3, 2, 256);
    // The 2D biome takes only boxes that contain y 0; this one starts at 16.
    run.conv->setBiomes("badlands", 3463, 0, 0, 16, 16, 16, 16);  // box above y 0: nothing
    run.conv->setBiomes("badlands", 3463, 16, 0, 0, 1, 1, 16);    // x out of range
    // The box from (15, 15) is clipped at 16 to the one corner column, and its heights -8 to 0
    // contain y 0, so that column becomes plains (1).
    run.conv->setBiomes("plains", 3463, 15, 15, -8, 4, 4, 9);     // clipped at 16, reaches y 0
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            int expected = 0;
            if (x >= 2 && x < 5 && z >= 5 && z < 7)
                expected = 37;
            if (x == 15 && z == 15)
                expected = 1;
            // Columns that no box reached stay 0.
            QCOMPARE(int(quint8(d.at(512 + z * 16 + x))), expected);
        }
    }
    // Biome writes never grow Data2D past 768 bytes.
    QCOMPARE(d.size(), 768);
}

void TestBedrockOutputHandlers::scheduledTicks_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("liquid");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("val");          // -1: no "val"
    QTest::addColumn<QString>("states");   // empty: no "states"; "{}" empty compound
    QTest::addColumn<int>("stateVersion"); // 0: no "version"

    // Numeric data goes into "val"; newer versions write "states" and "version" and leave "val"
    // out.
    QTest::newRow("1.8 numeric data") << 8000024 << QByteArray("water") << QByteArray("minecraft:water") << 0
                                      << QString() << 0;
    QTest::newRow("1.12 no data") << 12001001 << QByteArray("water") << QByteArray("minecraft:water") << 0
                                  << QString() << 0;
    // Versions before 1.13 name blocks with data values: the fixture's
    // record has none.
    QTest::newRow("1.12 numbered") << 12001001 << QByteArray("flowing_water")
                                   << QByteArray("minecraft:flowing_water") << 0 << QString() << 0;
    QTest::newRow("1.11 numbered") << 11000023 << QByteArray("flowing_water")
                                   << QByteArray("minecraft:flowing_water") << 0 << QString() << 0;
    QTest::newRow("1.16.221 no data") << 16221001 << QByteArray("water") << QByteArray("minecraft:water") << -1
                                      << QStringLiteral("{}") << 0x0110D203;
    QTest::newRow("1.20.80 states") << 20080000 << QByteArray("flowing_water")
                                    << QByteArray("minecraft:flowing_water") << -1 << QStringLiteral("liquid_depth=1")
                                    << 0x01145003;
}

void TestBedrockOutputHandlers::scheduledTicks()
{
    QFETCH(int, version);
    QFETCH(QByteArray, liquid);
    QFETCH(QByteArray, name);
    QFETCH(int, val);
    QFETCH(QString, states);
    QFETCH(int, stateVersion);

    Run run(*m_fx, version);
    // The chunk's currentTick comes out as 5 from 0x100000005, while each tick's time keeps the
    // full value plus its delay.
    run.conv->conversionContext.currentTime = 0x100000005LL;
    // Id 9 gives still water and id 8 flowing water, as the rows' names show.
    const BlockState numericLiquid = HandlerFixture::idData(liquid == "water" ? 9 : 8, 0, 1, 0);
    const BlockState unknown = java("lava", "", 2);
    // Lava has no record in the fixture, so no tick is added.
    run.conv->addScheduledTick(&unknown, 1, 2, 3, 10); // no entry: no tick
    // Coordinates are stored as given, even outside this chunk's columns.
    run.conv->addScheduledTick(&numericLiquid, -30, 40, 70, 10);

    ChunkBedrock* out = run.out();
    QCOMPARE(out->currentTick->value, 5);
    QCOMPARE(out->tickList->childCount, 1);
    auto* tick = static_cast<TagCompound*>(out->tickList->child(0));
    QCOMPARE(Chunk::intValue(tick, "x", 0), -30);
    QCOMPARE(Chunk::intValue(tick, "z", 0), 40);
    QCOMPARE(Chunk::intValue(tick, "y", 0), 70);
    QVERIFY(tick->contains("time", Tag::LONG));
    QCOMPARE(static_cast<TagLong*>(tick->lastFound)->value, 0x100000005LL + 10);
    QVERIFY(tick->contains("blockState", Tag::COMPOUND));
    auto* state = static_cast<TagCompound*>(tick->lastFound);
    QVERIFY(state->contains("name", Tag::STRING));
    QCOMPARE(static_cast<TagString*>(state->lastFound)->value, name);
    // "name" is the first child of blockState.
    QCOMPARE(state->child(0)->name, QByteArray("name"));

    QCOMPARE(state->contains("val", Tag::SHORT), val >= 0);
    if (val >= 0)
        QCOMPARE(int(static_cast<TagShort*>(state->lastFound)->value), val);
    QCOMPARE(state->contains("states", Tag::COMPOUND), !states.isEmpty());
    if (!states.isEmpty()) {
        auto* s = static_cast<TagCompound*>(state->lastFound);
        if (states == QLatin1String("{}")) {
            QCOMPARE(s->childCount, 0);
        } else {
            QCOMPARE(s->childCount, 1);
            QVERIFY(s->contains("liquid_depth", Tag::INT));
            QCOMPARE(static_cast<TagInt*>(s->lastFound)->value, 1);
        }
    }
    QCOMPARE(state->contains("version", Tag::INT), stateVersion != 0);
    if (stateVersion != 0) {
        QCOMPARE(static_cast<TagInt*>(state->lastFound)->value, stateVersion);
        // When present, "version" is the last child.
        QCOMPARE(state->child(state->childCount - 1)->name, QByteArray("version"));
    }
}

void TestBedrockOutputHandlers::flowingWaterTickKeepsItFlowing()
{
    Run run(*m_fx, 20080000);
    const BlockState water = java("water", "level=0", 1);
    run.conv->setBlock(&water, 1, 2, 3, 0);
    run.conv->setBlock(&water, 4, 2, 3, 0);
    // Numeric flowing water (8) and still water (9), with keys 2 and 3.
    const BlockState flowing = HandlerFixture::idData(8, 0, 2, 0);
    const BlockState still = HandlerFixture::idData(9, 0, 3, 0);
    // 17 & 15 = 1 and 34 & 15 = 2: a flowing tick on the still water at (1, 2, 3) turns that block
    // into flowing water.
    run.conv->addScheduledTick(&flowing, 17, 34, 3, 5); // world coordinates: column (1, 2)
    // A still-water tick leaves the water at (4, 2, 3) unchanged.
    run.conv->addScheduledTick(&still, 4, 2, 3, 5);
    // blockAt hands back a state the caller owns, so it is freed through unique_ptr.
    std::unique_ptr<BlockState> a(run.out()->blockAt(1, 2, 3));
    std::unique_ptr<BlockState> b(run.out()->blockAt(4, 2, 3));
    QVERIFY(a && b);
    QCOMPARE(a->fullName(), QByteArray("minecraft:flowing_water"));
    QCOMPARE(b->fullName(), QByteArray("minecraft:water"));
    QCOMPARE(run.out()->tickList->childCount, 2);
}

// The entity lists go through "ConvertChunk" and land in the output's Level;
// queued tile entities come back with their id.
void TestBedrockOutputHandlers::entitiesThroughTheScript()
{
    Run run(*m_fx, 20080000);
    // A host running the fixture's own main script.
    std::unique_ptr<LuaScriptHost> host = m_fx->host();
    QVERIFY(host && host->luaRuntime());
    run.conv->setContext(host.get());
    // An error left over from an earlier chunk does not matter.
    host->luaRuntime()->callFunction(QStringLiteral("NoSuchFunction"));
    QVERIFY(host->luaRuntime()->hasError());

    const BlockState chest = java("chest", "facing=north", 1);
    run.conv->setBlock(&chest, 1, 2, 3, 0);
    auto* entities = new TagCompound();
    auto* tiles = new TagList("TileEntities");
    // Uses a clone of the entry that setBlock queued for the chest, so the converter's list keeps
    // its own copy.
    tiles->addChild(run.conv->pendingTileEntities->child(0)->clone());
    entities->addChild(tiles);
    auto* mobs = new TagList("Entities");
    auto* mob = new TagCompound();
    mob->addChild(new TagString("identifier", "minecraft:cow"));
    mobs->addChild(mob);
    entities->addChild(mobs);
    // The QPointer becomes null once the compound is deleted, which lets the test see when it is
    // freed.
    QPointer<TagCompound> watch(entities);
    run.conv->convertEntities(entities);

    // Both lists end up in the output's Level; the tile entity gains its id from the script.
    TagCompound* level = run.out()->Level;
    QVERIFY(level->contains("TileEntities", Tag::LIST));
    auto* outTiles = static_cast<TagList*>(level->lastFound);
    QCOMPARE(outTiles->childCount, 1);
    auto* tile = static_cast<TagCompound*>(outTiles->child(0));
    QVERIFY(tile->contains("id", Tag::STRING));
    QCOMPARE(static_cast<TagString*>(tile->lastFound)->value, QByteArray("chest"));
    QVERIFY(level->contains("Entities", Tag::LIST));
    QCOMPARE(static_cast<TagList*>(level->lastFound)->childCount, 1);

    // The compound itself is Lua's and goes with its garbage (once the next
    // call's result has replaced it).
    run.conv->convertEntities(new TagCompound());
    host->luaRuntime()->collectGarbage();
    QVERIFY(!watch);

    // The lists serialise as the chunk's tile-entity and entity records.
    QVERIFY(!run.out()->serialize().isEmpty());
}

void TestBedrockOutputHandlers::entitiesWithoutRuntimeAreFreed()
{
    // Builds a compound whose Entities list holds one entry, so it would not count as empty.
    const auto compound = [] {
        auto* c = new TagCompound();
        auto* list = new TagList("Entities");
        list->addChild(new TagCompound());
        c->addChild(list);
        return c;
    };

    // No context at all.
    {
        Run run(*m_fx, 20080000);
        QPointer<TagCompound> watch(compound());
        // Without a context, convertEntities deletes the compound straight away and Level gets no
        // Entities.
        run.conv->convertEntities(watch.data());
        QVERIFY(!watch);
        QVERIFY(!run.out()->Level->contains("Entities"));
    }
    // A host whose script could not start.
    {
        // The host is made while the script is empty, so it has no runtime; the full script is
        // written back right after, which does not change this host.
        QVERIFY(m_fx->writeMainLua(QByteArray()));
        std::unique_ptr<LuaScriptHost> host = m_fx->host();
        QVERIFY(m_fx->writeMainLua(HandlerFixture::mainLua()));
        QVERIFY(!host->luaRuntime());
        Run run(*m_fx, 20080000);
        run.conv->setContext(host.get());
        QPointer<TagCompound> watch(compound());
        run.conv->convertEntities(watch.data());
        QVERIFY(!watch);
        QVERIFY(!run.out()->Level->contains("Entities"));
    }
    // A script that fails, or that hands back something else.
    for (const QByteArray& body : {QByteArray("error('broken')"), QByteArray("return TagInt.new('n', 1)"),
                                   QByteArray("return nil")}) {
        QVERIFY(m_fx->writeMainLua("function ConvertChunk(compound, context) " + body + " end\n"));
        std::unique_ptr<LuaScriptHost> host = m_fx->host();
        QVERIFY(host->luaRuntime());
        Run run(*m_fx, 20080000);
        run.conv->setContext(host.get());
        QPointer<TagCompound> watch(compound());
        // Collects the messages the failing scripts produce during the call.
        vxltest::LogCapture log;
        run.conv->convertEntities(watch.data());
        QVERIFY(!run.out()->Level->contains("Entities"));
        // After the call Lua holds the compound, and a garbage collection frees it.
        host->luaRuntime()->collectGarbage();
        QVERIFY(!watch);
    }
    // Restores the fixture's main script for the following tests.
    QVERIFY(m_fx->writeMainLua(HandlerFixture::mainLua()));
}

// Scripts that declare what they give for a chunk without block entities
// and entities are not called for such chunks; every other chunk, and every
// chunk of a script without the declaration, goes through them.
void TestBedrockOutputHandlers::emptyChunksLeaveTheScriptOut_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::addColumn<QByteArray>("lists"); // "T" empty TileEntities, "E" empty Entities, "e" one entity, "i" an int
    QTest::addColumn<bool>("called");
    QTest::addColumn<int>("entities"); // the Entities list of Level, -1 none

    // Empty lists with the declaration set to true skip the call.
    QTest::newRow("declared, empty lists") << QByteArray("ConvertChunkSkipsEmpty = true") << QByteArray("TE") << false << -1;
    QTest::newRow("declared, one empty list") << QByteArray("ConvertChunkSkipsEmpty = true") << QByteArray("T") << false << -1;
    QTest::newRow("declared, an entity") << QByteArray("ConvertChunkSkipsEmpty = true") << QByteArray("Te") << true << 1;
    // A child that is not a list means the compound is not empty, so the script runs; only an
    // "Entities" list fills Level.
    QTest::newRow("declared, not a list") << QByteArray("ConvertChunkSkipsEmpty = true") << QByteArray("Ti") << true << -1;
    // Without the declaration, or with it false or not a boolean, the script runs for empty chunks
    // too.
    QTest::newRow("not declared") << QByteArray() << QByteArray("TE") << true << -1;
    QTest::newRow("declared false") << QByteArray("ConvertChunkSkipsEmpty = false") << QByteArray("TE") << true << -1;
    QTest::newRow("declared not a boolean") << QByteArray("ConvertChunkSkipsEmpty = 1") << QByteArray("TE") << true << -1;
}

void TestBedrockOutputHandlers::emptyChunksLeaveTheScriptOut()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, lists);
    QFETCH(bool, called);
    QFETCH(int, entities);

    // The script sets the global Called, so the test can tell whether ConvertChunk ran.
    QVERIFY(m_fx->writeMainLua(declaration + "\nfunction ConvertChunk(compound, context)\n"
                                             "  Called = true\n"
                                             "  return compound\n"
                                             "end\n"));
    std::unique_ptr<LuaScriptHost> host = m_fx->host();
    // The host has already loaded the test script, so the fixture's script can be written back at
    // once.
    QVERIFY(m_fx->writeMainLua(HandlerFixture::mainLua()));
    QVERIFY(host && host->luaRuntime());
    Run run(*m_fx, 20080000);
    run.conv->setContext(host.get());

    auto* compound = new TagCompound();
    // Builds the children in the order the row's letters give.
    for (const char kind : lists) {
        if (kind == 'T') {
            compound->addChild(new TagList("TileEntities"));
        } else if (kind == 'E') {
            compound->addChild(new TagList("Entities"));
        } else if (kind == 'e') {
            auto* list = new TagList("Entities");
            auto* mob = new TagCompound();
            mob->addChild(new TagString("identifier", "minecraft:cow"));
            list->addChild(mob);
            compound->addChild(list);
        } else {
            compound->addChild(new TagInt("count", 0));
        }
    }
    QPointer<TagCompound> watch(compound);
    run.conv->convertEntities(compound);

    QCOMPARE(host->luaRuntime()->globalIsTrue("Called"), called);
    QVERIFY(!host->luaRuntime()->hasError());
    TagCompound* level = run.out()->Level;
    QVERIFY(level);
    const bool hasEntities = level->contains("Entities", Tag::LIST);
    // Level has an Entities list only when one came back from a call with a non-empty list.
    QCOMPARE(hasEntities ? static_cast<TagList*>(level->lastFound)->childCount : -1, entities);
    // Empty lists are not written over the output's own.
    QVERIFY(!level->contains("TileEntities", Tag::LIST) || static_cast<TagList*>(level->lastFound)->childCount == 0);
    // The compound is freed whether or not Lua saw it.
    run.conv->setContext(nullptr);
    host.reset();
    QVERIFY(!watch);
    QVERIFY(!run.out()->serialize().isEmpty());
}

// Without tables every block becomes air and nothing else is written.
void TestBedrockOutputHandlers::nullTablesGiveNoEntries()
{
    Run run(*m_fx, 17041001);
    // Without tables, every block converts to air and no biome or tick record is found.
    run.conv->blockTable = nullptr;
    run.conv->biomeTable = nullptr;
    // The stone is marked waterlogged (1).
    const BlockState stone = java("stone", "", 1, 1);
    run.conv->setBlock(&stone, 1, 1, 1, 0);
    run.conv->setBiomes("plains", 3463, 0, 0, 0, 16, 16, 16);
    run.conv->addScheduledTick(&stone, 1, 1, 1, 1);
    QCOMPARE(run.nameAt(1, 1, 1), QByteArray("minecraft:air"));
    QCOMPARE(run.layer(0)->states.size(), 1);
    // The waterlogged mark alone still creates the water layer.
    QVERIFY(run.layer(0, 1)); // the waterlogged mark still gives water
    // Nothing was written to Data2D: 768 zero bytes, with no heights and no biomes.
    QCOMPARE(run.out()->Data2D->data, QByteArray(768, '\0'));
    QCOMPARE(run.out()->tickList->childCount, 0);
}

// Blocks whose state depends on their neighbours are resolved from the
// intermediate chunk, per position, and never cached.
void TestBedrockOutputHandlers::neighbourRulesFromThePreparedChunk()
{
    Run run(*m_fx, 20080000);
    // With true as the last argument, the converter builds an intermediate ChunkInternal as its
    // output.
    ChunkConverter prepare(run.input.get(), m_fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000),
                           Run::noDepthFixer(), true);
    std::unique_ptr<Chunk> preparedChunk(prepare.output);
    auto* prepared = static_cast<ChunkInternal*>(preparedChunk.get());
    // The prepared chunk is placed in its own neighbours[4] slot.
    prepared->neighbours[4] = prepared;

    const BlockState stairs = java("oak_stairs", "facing=north,half=bottom", 1);
    // Inner corner at (5, 5): stairs to the north (z 4) and west (x 4), and
    // to the south (z 6), so that only the first rule holds.
    // Lone stairs at (9, 9): nothing to the south: the second rule.
    const int positions[][2] = {{5, 5}, {5, 4}, {4, 5}, {5, 6}, {9, 9}};
    // The prepared section must have air written into it, because the rules read the unwritten
    // cells of the section as that.
    prepare.clearBlock(0, 0, 0, 5, 0); // air first: what the unwritten cells of the section read as
    for (const auto& p : positions)
        prepare.setBlock(&stairs, quint8(p[0]), quint8(p[1]), 5, 0);

    // The first pass runs without a prepared chunk and gives the table's shape.
    for (const auto& p : positions)
        run.conv->setBlock(&stairs, quint8(p[0]), quint8(p[1]), 5, 0);
    QCOMPARE(run.at(5, 5, 5)->data, QByteArray("shape=straight")); // unprepared: as the table gives it
    // Once prepared is set, each stair's shape is worked out from its position in the prepared
    // chunk.
    run.conv->prepared = prepared;
    for (const auto& p : positions)
        run.conv->setBlock(&stairs, quint8(p[0]), quint8(p[1]), 5, 0);

    // (5, 5) has stairs to the north and the west, which gives the inner corner.
    QCOMPARE(run.at(5, 5, 5)->data, QByteArray("shape=inner_left"));
    QCOMPARE(run.at(9, 9, 5)->data, QByteArray("shape=outer_left"));
    QCOMPARE(run.at(5, 6, 5)->data, QByteArray("shape=outer_left"));
    QCOMPARE(run.at(4, 5, 5)->data, QByteArray("shape=outer_left"));
    // (5, 4) has stairs to the south, at (5, 5), and stays straight.
    QCOMPARE(run.at(5, 4, 5)->data, QByteArray("shape=straight")); // stairs to the south
    BlockStorage* layer = run.layer(0);
    // Three states: straight from the first pass, then inner_left and outer_left.
    QCOMPARE(layer->states.size(), 3);
    // The cache entry for key 1 from the first pass still points inside the palette.
    QVERIFY(layer->cache.find(1)->index < layer->states.size());
}

// The output chunk written as a record bundle reads back with the same
// blocks, layers and biomes.
void TestBedrockOutputHandlers::serialisesToARecordBundle_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("1.20.80 (named states, 3D biomes)") << 20080000;
    QTest::newRow("1.17.41 (named states, 2D biomes)") << 17041001;
    QTest::newRow("1.8 (names with data)") << 8000024;
}

void TestBedrockOutputHandlers::serialisesToARecordBundle()
{
    QFETCH(int, version);
    // Tall versions start at -64 and keep 256; older ones run from 0, and 240 is in their section
    // 15.
    const bool tall = version >= 18000002;
    const int low = tall ? -64 : 0;
    const int high = tall ? 256 : 240;

    Run run(*m_fx, version);
    const BlockState stone = java("stone", "", 1);
    const BlockState grass = java("grass_block", "snowy=false", 2);
    const BlockState chest = java("chest", "facing=north", 3);
    const BlockState kelp = java("kelp", "", 4);
    // Every column gets stone at the bottom with air above it, and grass at 70 with air above it.
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            run.conv->setBlock(&stone, quint8(x), quint8(z), qint16(low), 0);
            run.conv->clearBlock(0, quint8(x), quint8(z), qint16(low + 1), 0);
            run.conv->setBlock(&grass, quint8(x), quint8(z), 70, 0);
            run.conv->clearBlock(0, quint8(x), quint8(z), 71, 0);
        }
    }
    run.conv->setBlock(&chest, 2, 3, 71, 0);
    // Clearing before the kelp makes air the first entry of the top section's palette.
    run.conv->clearBlock(0, 0, 0, qint16(high), 0);
    run.conv->setBlock(&kelp, 4, 5, qint16(high), 0);
    run.conv->setBiomes("badlands", 3463, 0, 0, -64, 16, 16, 384);
    run.conv->finish();
    // The whole output chunk is serialised, then loaded into a fresh chunk.
    const QByteArray bundle = run.out()->serialize();
    QVERIFY(!bundle.isEmpty());

    ChunkBedrock back(0, 0, 0);
    back.loadRecords(bundle);
    const auto name = [&](int x, int z, int y) {
        std::unique_ptr<BlockState> b(back.blockAt(x, z, y));
        return b ? b->fullName() : QByteArray("<none>");
    };
    QCOMPARE(name(7, 7, low), QByteArray("minecraft:stone"));
    QCOMPARE(name(7, 7, low + 1), QByteArray("minecraft:air"));
    // Java grass_block comes back under the Bedrock name "grass".
    QCOMPARE(name(9, 1, 70), QByteArray("minecraft:grass"));
    QCOMPARE(name(9, 1, 71), QByteArray("minecraft:air"));
    QCOMPARE(name(2, 3, 71), QByteArray("minecraft:chest"));
    QCOMPARE(name(4, 5, high), QByteArray("minecraft:kelp"));
    QCOMPARE(name(5, 5, high), QByteArray("minecraft:air"));
    std::unique_ptr<BlockState> stoneBack(back.blockAt(7, 7, low));
    // States read back carry the block format of the chunk's version.
    QCOMPARE(stoneBack->blockFormat, run.out()->versionInfo.blockFormat);

    // Only after parse are the sub-chunk storages filled, which the water-layer checks need.
    back.parse();
    // floorDiv16(high) is 16 for tall versions and 15 for older ones.
    const SubChunk& kelpSection = back.subChunks[quint8(floorDiv16(high))];
    QCOMPARE(kelpSection.storages.size(), size_t(2));
    const BlockStorage& water = *kelpSection.storages.at(1);
    QCOMPARE(water.states.size(), 2);
    QCOMPARE(water.states.at(1)->fullName(), QByteArray("minecraft:water"));
    // Kelp at (4, 5, high) sits on water index 1 in layer 1.
    QCOMPARE(water.indices[4 * 256 + 5 * 16 + (high & 15)], quint16(1));
    TagByteArray* biomes = tall ? back.Data3D : back.Data2D;
    QVERIFY(biomes);
    // The biome bytes survive the round trip unchanged.
    QCOMPARE(biomes->data, (tall ? run.out()->Data3D : run.out()->Data2D)->data);
    // Column (2, 3) has grass at 70, so its height is 71; the chest at 71 adds nothing.
    QCOMPARE(le16(biomes->data, (3 * 16 + 2) * 2), quint16(71)); // grass at 70; the chest above closes nothing
    if (!tall)
        QCOMPARE(int(quint8(biomes->data.at(512 + 5 * 16 + 4))), 37);
}

} // namespace tst_bedrockoutputhandlers

VXL_TEST_MAIN(tst_bedrockoutputhandlers::TestBedrockOutputHandlers)
#include "tst_bedrockoutputhandlers.moc"
