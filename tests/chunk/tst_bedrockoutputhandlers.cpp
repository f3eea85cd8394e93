#include "handlerfixture.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/conversioncontext.h"
#include "chunk/conversiontableinterface.h"
#include "nbt/tags.h"
#include "scripting/luaruntime.h"

#include <QtTest>

#include <memory>

class TestBedrockOutputHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtureTables_data();
    void fixtureTables();
    void fixtureScript();

private:
    std::unique_ptr<HandlerFixture> m_fx;
};

void TestBedrockOutputHandlers::initTestCase()
{
    m_fx.reset(new HandlerFixture());
    QVERIFY(m_fx->ok());
}

// The shared fixture's tables give each edition's own spelling of a block,
// whichever edition the input comes from.
void TestBedrockOutputHandlers::fixtureTables_data()
{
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
    QTest::newRow("java kelp to console: none") << 0 << 2 << 12 << QByteArray("kelp") << QByteArray()
                                                << QByteArray() << QByteArray();
    QTest::newRow("java water to console") << 0 << 3 << 12 << QByteArray("water") << QByteArray("level=0")
                                           << QByteArray("9") << QByteArray();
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
    const bool tall = (outputEdition == 0 && outputVersion >= 2844) || (outputEdition == 1 && outputVersion >= 18000002);
    QCOMPARE(set->versions.size(), tall ? 2 : 1);
    QCOMPARE(set->tables.size(), set->versions.size());
    const ConversionTableInterface* blocks = set->tables.at(0).value("blocks");
    QVERIFY(blocks);
    QVERIFY(set->tables.at(0).value("biomes"));

    const BlockState input = HandlerFixture::nameStates(name, states, 1, 3000);
    const BlockState* out = blocks->convert(input, 255);
    if (expectedId.isEmpty()) {
        QVERIFY(!out);
        return;
    }
    QVERIFY(out);
    QCOMPARE(out->id(), expectedId);
    QCOMPARE(out->data, expectedData);
    QCOMPARE(out->blockFormat, set->versions.at(0).blockFormat);
}

// Tile entities, light bytes and the always-waterlogged flag reach the
// converted states, and the script hands the entity lists back.
void TestBedrockOutputHandlers::fixtureScript()
{
    ConversionTableSet* set = m_fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
    QCOMPARE(set->versions.at(1).version, 17041001);
    const ConversionTableInterface* blocks = set->tables.at(0).value("blocks");
    const BlockState* chest = blocks->convert(HandlerFixture::nameStates("chest", "facing=north", 1), 255);
    QVERIFY(chest);
    QCOMPARE(chest->tileEntity, QByteArray("chest"));
    const BlockState* kelp = blocks->convert(HandlerFixture::nameStates("kelp", "", 2), 255);
    QVERIFY(kelp && BlockTags::isAlwaysWaterlogged(kelp->tags));
    const BlockState* stone = blocks->convert(HandlerFixture::nameStates("stone", "", 3), 255);
    QVERIFY(stone);
    QCOMPARE(BlockTags::lightByte(stone->tags), quint8(63));
    const BlockState* glow = blocks->convert(HandlerFixture::nameStates("glowstone", "", 4), 255);
    QVERIFY(glow && BlockTags::emission(BlockTags::lightByte(glow->tags)) == 15);
    const BlockState* stairs = blocks->convert(HandlerFixture::nameStates("oak_stairs", "facing=north,half=bottom", 5), 255);
    QVERIFY(stairs && BlockTags::hasNeighbourRules(stairs->tags));
    QCOMPARE(stairs->data, QByteArray("shape=straight"));
    const BlockState* numericBedrock = blocks->convert(BlockState(7, 0), 255);
    QVERIFY(numericBedrock);
    QCOMPARE(numericBedrock->fullName(), QByteArray("minecraft:bedrock"));

    // Numeric inputs (old Java and console chunks) find their records too.
    ConversionTableSet* fromConsole = m_fx->targets(EDITION_X360, EDITION_BEDROCK, 20080000);
    const BlockState* consoleStone = fromConsole->tables.at(0).value("blocks")->convert(HandlerFixture::idData(1, 0, 1, 12), 255);
    QVERIFY(consoleStone);
    QCOMPARE(consoleStone->fullName(), QByteArray("minecraft:stone"));
    ConversionTableSet* fromLegacy = m_fx->targets(EDITION_JAVA, EDITION_JAVA, 3120);
    const BlockState* legacyChest = fromLegacy->tables.at(0).value("blocks")->convert(HandlerFixture::idData(54, 2, 1, 0), 255);
    QVERIFY(legacyChest);
    QCOMPARE(legacyChest->data, QByteArray("facing=north"));

    ConversionTableInterface::Output biome;
    QVERIFY(set->tables.at(0).value("biomes")->findOutputById("minecraft:badlands", "", -1, 255, &biome));
    QCOMPARE(biome.outId, QByteArray("37"));
    QCOMPARE(biome.grassTint, 0xFFFF0000u);

    std::unique_ptr<LuaScriptHost> host = m_fx->host(set);
    QVERIFY(host && host->luaRuntime());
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
    host->luaRuntime()->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, compound),
                                     Q_ARG(ConversionContext, cc));
    QVERIFY(!host->luaRuntime()->hasError());
    QCOMPARE(result, static_cast<Tag*>(compound));
    QVERIFY(queued->contains("id", Tag::STRING));
    QCOMPARE(static_cast<TagString*>(queued->lastFound)->value, QByteArray("chest"));

    auto* level = new TagCompound("");
    QSharedPointer<LuaObject> keepLevel = LuaObject::sharedOf<LuaObject>(level);
    cc.versionOut = 20080000;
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

VXL_TEST_MAIN(TestBedrockOutputHandlers)
#include "tst_bedrockoutputhandlers.moc"
