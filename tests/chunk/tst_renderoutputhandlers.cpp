#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkrenderable.h"
#include "chunk/relight.h"
#include "outputstubs.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_renderoutputhandlers {

using namespace outputstubs;

namespace {

constexpr quint64 kWaterloggedProperty = quint64(1) << 60;
constexpr quint64 kNeighbourRule = 0x80; // byte 0 names a rule

// One render conversion of a Java 1451 chunk at (3, -2).
struct RenderRun
{
    InputChunk input{3, -2, 0, EDITION_JAVA, JAVA_1451, 1976};
    Targets t{versionInfoFromNumber(EDITION_RENDER, 0)};
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> out;

    explicit RenderRun(double scale = 1.0)
    {
        ConversionOptions options;
        options.scale = scale;
        conv.reset(new ChunkConverter(&input, &t.targets, options, false));
        out.reset(conv->output);
    }
    ChunkRenderable* chunk() const { return static_cast<ChunkRenderable*>(out.get()); }
    ChunkRenderable::BlockSection& section(int y) const
    {
        return chunk()->blockSections[ChunkRenderable::sectionOf(y)];
    }
    // The palette state drawn at (x, z, y); null when the section has none.
    const BlockState* drawn(int x, int z, int y) const
    {
        const ChunkRenderable::BlockSection& s = section(y);
        if (!s.present)
            return nullptr;
        const quint16 i = s.indices[ChunkRenderable::blockIndex(x, z, y)];
        return i < s.palette.size() ? s.palette.at(i) : nullptr;
    }
};

BlockState withTags(const BlockState& s, quint64 tags)
{
    BlockState copy(s);
    copy.tags = tags;
    return copy;
}

} // namespace

class TestRenderOutputHandlers : public QObject
{
    Q_OBJECT
private slots:
    // The input's waterlogged mark is carried as the byte of a copy, never
    // as a property; a waterlogged copy draws water as its first layer.
    void waterloggedByte_data()
    {
        QTest::addColumn<int>("inputMark");
        QTest::addColumn<bool>("hasProperty");
        QTest::addColumn<int>("drawnMark");
        QTest::addColumn<bool>("copied");

        QTest::newRow("waterlogged, no property") << 1 << false << 1 << true;
        QTest::newRow("waterlogged, property") << 1 << true << 1 << true;
        QTest::newRow("unspecified, property") << 0 << true << 0 << true;
        QTest::newRow("not waterlogged, property") << 2 << true << 2 << true;
        QTest::newRow("unspecified, no property") << 0 << false << 0 << false;
        QTest::newRow("not waterlogged, no property") << 2 << false << 0 << false;
    }
    void waterloggedByte()
    {
        QFETCH(int, inputMark);
        QFETCH(bool, hasProperty);
        QFETCH(int, drawnMark);
        QFETCH(bool, copied);

        RenderRun run;
        BlockState target = withTags(BlockState::fromNameStates("minecraft:oak_fence", "east=false"),
                                     hasProperty ? kWaterloggedProperty : 0);
        const BlockState* tableState = run.t.blocks.addBlock("oak_fence", "", target);
        BlockState in = named("minecraft:oak_fence", "east=false", 3, quint8(inputMark));
        run.conv->setBlock(&in, 4, 5, 70, 0);

        const BlockState* drawn = run.drawn(4, 5, 70);
        QVERIFY(drawn);
        QVERIFY(drawn != tableState); // the palette holds its own copies
        QCOMPARE(int(drawn->waterlogged), drawnMark);
        QCOMPARE(drawn->name, QByteArray("oak_fence"));
        QCOMPARE(drawn->data, QByteArray("east=false")); // no property added
        QCOMPARE(tableState->waterlogged, quint8(0));   // the table's state is untouched
        QCOMPARE(!drawn->layers.isEmpty() && drawn->layers.first()->name == "water", drawnMark == 1);
        const ChunkRenderable::CacheRecord record = run.section(70).cache.value(3);
        QCOMPARE(record.owned != nullptr, copied);
    }

    // One conversion per input key and section; equal drawn states share a
    // palette entry; unknown blocks and blocks of another format draw air.
    void paletteAndCache()
    {
        RenderRun run;
        run.t.blocks.addBlock("stone", "", BlockState::fromNameStates("minecraft:stone", ""));
        run.t.blocks.addBlock("granite", "", BlockState::fromNameStates("minecraft:stone", ""));
        run.t.blocks.addBlock("old", "", BlockState::fromName("minecraft:old", 3)); // NAME_DATA
        BlockState stone = named("minecraft:stone", "", 0);
        BlockState granite = named("minecraft:granite", "", 1);
        BlockState unknown = named("minecraft:mystery", "", 2);
        BlockState old = named("minecraft:old", "", 5);

        for (int x = 0; x < 16; ++x)
            run.conv->setBlock(&stone, quint8(x), 0, 0, 0);
        run.conv->setBlock(&granite, 0, 1, 0, 0);
        run.conv->setBlock(&unknown, 0, 2, 0, 0);
        run.conv->setBlock(&old, 0, 3, 0, 0);
        run.conv->clearBlock(0, 0, 4, 0, 0);
        run.conv->clearBlock(0, 0, 5, 0, 0);
        QCOMPARE(run.t.blocks.conversions, 4); // stone once for 16 blocks

        ChunkRenderable::BlockSection& s = run.section(0);
        QCOMPARE(s.palette.size(), 2); // stone, air
        QCOMPARE(s.palette.at(0)->name, QByteArray("stone"));
        QVERIFY(s.palette.at(1)->isAir);
        QCOMPARE(s.airIndex, quint16(1));
        QCOMPARE(run.drawn(0, 1, 0), s.palette.at(0)); // granite drawn as stone
        for (int z : {2, 3, 4, 5})
            QCOMPARE(run.drawn(0, z, 0), s.palette.at(1));
        QCOMPARE(s.indices[ChunkRenderable::blockIndex(15, 0, 0)], quint16(0));
    }

    // A section is allocated by the first block that lands in it; blocks
    // outside the kept heights, outside the chunk or on other layers change
    // nothing.
    void bounds_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("written");
        QTest::newRow("lowest") << 1 << 2 << -2032 << 0 << true;
        QTest::newRow("highest") << 1 << 2 << 2030 << 0 << true;
        QTest::newRow("below") << 1 << 2 << -2033 << 0 << false;
        QTest::newRow("above") << 1 << 2 << 2031 << 0 << false;
        QTest::newRow("x 16") << 16 << 2 << 10 << 0 << false;
        QTest::newRow("z 16") << 1 << 16 << 10 << 0 << false;
        QTest::newRow("layer 1") << 1 << 2 << 10 << 1 << false;
        QTest::newRow("negative section") << 15 << 15 << -1 << 0 << true;
    }
    void bounds()
    {
        QFETCH(int, x);
        QFETCH(int, z);
        QFETCH(int, y);
        QFETCH(int, layer);
        QFETCH(bool, written);
        for (bool clear : {false, true}) {
            RenderRun run;
            run.t.blocks.addBlock("stone", "", BlockState::fromNameStates("minecraft:stone", ""));
            BlockState stone = named("minecraft:stone", "", 0);
            if (clear)
                run.conv->clearBlock(0, quint8(x), quint8(z), qint16(y), quint8(layer));
            else
                run.conv->setBlock(&stone, quint8(x), quint8(z), qint16(y), quint8(layer));
            int present = 0;
            for (const ChunkRenderable::BlockSection& s : run.chunk()->blockSections)
                present += s.present;
            QCOMPARE(present, written ? 1 : 0);
            if (written) {
                const BlockState* d = run.drawn(x, z, y);
                QVERIFY(d);
                QCOMPARE(bool(d->isAir), clear);
                QCOMPARE(run.section(y).indices[ChunkRenderable::blockIndex(x, z, y)], quint16(0));
            }
        }
    }

    // Tints of a biome box: the buffer index is y * 256 + z * 16 + x; a
    // biome the table does not know leaves the default tints.
    void biomes()
    {
        RenderRun run;
        run.t.biomes.addBiome("minecraft:swamp", "6", 0xFF6A7039, 0xFF6A7039, 0xFF617B64);
        run.t.biomes.addBiome("minecraft:desert", "2", 0xFFBFB755, 0xFFAEA42A, 0xFF3F76E4);
        run.conv->setBiomes("minecraft:swamp", 3465, 4, 8, 60, 4, 4, 8); // y 60..67 over two sections
        run.conv->setBiomes("minecraft:nowhere", 3465, 0, 0, 0, 16, 16, 16);
        run.conv->setBiomes("minecraft:desert", 3465, 14, 0, 64, 4, 1, 1); // cut at the chunk edge
        run.conv->setBiomes("minecraft:desert", 3465, 16, 0, 64, 4, 1, 1); // outside: ignored

        ChunkRenderable* c = run.chunk();
        const BiomeTints swamp = c->tintsAt(5, 9, 63, nullptr);
        QCOMPARE(swamp.grass, 0xFF6A7039u);
        QCOMPARE(swamp.water, 0xFF617B64u);
        QCOMPARE(c->tintsAt(7, 11, 67, nullptr).foliage, 0xFF6A7039u);
        // Cells next to the box, in the same sections, keep the default tints.
        QVERIFY(c->tintsAt(8, 9, 63, nullptr) == BiomeTints());
        QVERIFY(c->tintsAt(5, 9, 59, nullptr) == BiomeTints());
        QVERIFY(c->tintsAt(5, 9, 68, nullptr) == BiomeTints());
        // The unknown biome wrote nothing: section 0 has no tints at all.
        QVERIFY(!c->tintSections[0].present);
        const BiomeTints def = c->tintsAt(1, 1, 1, nullptr);
        QCOMPARE(def.grass, 0xFF91BD59u);
        QCOMPARE(def.foliage, 0xFF77AB2Fu);
        QCOMPARE(def.water, 0xFF3F76E4u);

        // Raw layout of section 4 (y 64..79): index (y & 15) * 256 + z * 16 + x,
        // and entry 0 of every tint palette is the default triple.
        const ChunkRenderable::TintSection& s4 = c->tintSections[4];
        QVERIFY(s4.present);
        QCOMPARE(s4.palette.size(), 3);
        QVERIFY(s4.palette.at(0) == BiomeTints());
        quint16 index = 99;
        c->tintsAt(7, 11, 67, &index);
        QCOMPARE(index, quint16(1));
        QCOMPARE(s4.indices[3 * 256 + 11 * 16 + 7], quint16(1));
        QCOMPARE(s4.indices[0 * 256 + 0 * 16 + 14], quint16(2));
        QCOMPARE(s4.indices[0 * 256 + 0 * 16 + 15], quint16(2));
        QCOMPARE(s4.indices[0 * 256 + 1 * 16 + 14], quint16(0)); // depth 1 only
        QCOMPARE(s4.indices[0 * 256 + 0 * 16 + 13], quint16(0));
        QCOMPARE(c->tintsAt(15, 0, 64, nullptr).grass, 0xFFBFB755u);
    }

    // Heights and shading come only from the intermediate chunk.
    void finishWithoutPrepared()
    {
        RenderRun run;
        run.t.blocks.addBlock("stone", "", BlockState::fromNameStates("minecraft:stone", ""));
        BlockState stone = named("minecraft:stone", "", 0);
        run.conv->setBlock(&stone, 0, 0, 90, 0);
        run.conv->finish();
        for (int i = 0; i < 256; ++i) {
            QCOMPARE(run.chunk()->heightMap[i], qint16(0));
            QCOMPARE(run.chunk()->shadeFlags[i], quint8(0));
        }
    }

    void finishWithPrepared()
    {
        RenderRun run;
        ChunkInternal centre(3, -2, 0);
        ChunkInternal north(3, -3, 0);
        Relight::fillHeights(&centre, 64);
        Relight::fillHeights(&north, 64);
        centre.neighbours[4] = &centre;
        centre.neighbours[1 * 3 + 0] = &north; // dz = -1
        centre.mapHeights[2 * 16 + 0] = 60;    // lower than its northern neighbour
        centre.mapHeights[2 * 16 + 1] = 70;    // higher than column z 0
        centre.mapHeights[5 * 16 + 0] = 80;
        north.mapHeights[5 * 16 + 15] = 81;
        centre.skyHeights[0] = 99; // not the map's heights
        run.conv->prepared = &centre;
        run.conv->finish();

        ChunkRenderable* c = run.chunk();
        QCOMPARE(c->heightMap[2 * 16 + 0], qint16(60));
        QCOMPARE(c->heightMap[2 * 16 + 1], qint16(70));
        QCOMPARE(c->heightMap[0], qint16(64));
        QCOMPARE(c->shadeFlags[2 * 16 + 0], quint8(1)); // north (64) is higher
        QCOMPARE(c->shadeFlags[2 * 16 + 1], quint8(2)); // north (60) is lower
        QCOMPARE(c->shadeFlags[2 * 16 + 2], quint8(1)); // 70 north of 64
        QCOMPARE(c->shadeFlags[5 * 16 + 0], quint8(1)); // 81 across the border
        QCOMPARE(c->shadeFlags[7 * 16 + 7], quint8(0));

        // Without a northern neighbour the first row has no shading.
        RenderRun alone;
        ChunkInternal single(0, 0, 0);
        Relight::fillHeights(&single, 10);
        single.mapHeights[0] = 30;
        alone.conv->prepared = &single;
        alone.conv->finish();
        QCOMPARE(alone.chunk()->shadeFlags[0], quint8(0));
        QCOMPARE(alone.chunk()->shadeFlags[1], quint8(1)); // column z 0 (30) north of z 1 (10)
        QCOMPARE(alone.chunk()->heightMap[0], qint16(30));
    }

    // Neighbour-dependent states are resolved per position from the
    // intermediate chunk; low detail marks them for a fresh colour.
    void neighbourRules_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("withPrepared");
        QTest::newRow("resolved") << 1.0 << true;
        QTest::newRow("resolved, low detail") << 0.2 << true;
        QTest::newRow("no intermediate chunk") << 1.0 << false;
    }
    void neighbourRules()
    {
        QFETCH(double, scale);
        QFETCH(bool, withPrepared);
        RenderRun run(scale);
        BlockState fence = withTags(BlockState::fromNameStates("minecraft:oak_fence", "east=false"), kNeighbourRule);
        fence.mapColor = 17;
        run.t.blocks.addBlock("oak_fence", "", fence);
        // The rule connects east when the block at dx = +1 has tags 5.
        run.t.blocks.neighbourRule = [](BlockState* state, const quint64* n) {
            if (n[2 * 9 + 1 * 3 + 1] != 5)
                return false;
            state->setState("east", "true");
            return true;
        };
        ChunkInternal prepared(3, -2, 0);
        ChunkInternal::Section& s = prepared.sections[4];
        s.palette = {0, 5};
        s.lowIndex.reset(new quint8[4096]());
        s.lowIndex[3 * 256 + 0 * 16 + (70 & 15)] = 1; // (3, 0, 70) has tags 5
        if (withPrepared)
            run.conv->prepared = &prepared;

        BlockState in = named("minecraft:oak_fence", "east=false", 9);
        run.conv->setBlock(&in, 2, 0, 70, 0); // east neighbour tagged 5
        run.conv->setBlock(&in, 2, 1, 70, 0); // not
        run.conv->setBlock(&in, 2, 2, 70, 0); // not
        const BlockState* a = run.drawn(2, 0, 70);
        const BlockState* b = run.drawn(2, 1, 70);
        QVERIFY(a && b);
        QCOMPARE(run.drawn(2, 2, 70), b);
        if (withPrepared) {
            QCOMPARE(a->data, QByteArray("east=true"));
            QCOMPARE(b->data, QByteArray("east=false"));
            QCOMPARE(run.section(70).palette.size(), 2);
            const qint32 colour = scale < 0.25 ? -1 : 17;
            QCOMPARE(a->mapColor, colour);
            QCOMPARE(b->mapColor, colour);
        } else {
            QCOMPARE(a, b);
            QCOMPARE(a->data, QByteArray("east=false"));
            QCOMPARE(a->mapColor, 17);
        }
        QCOMPARE(run.t.blocks.conversions, 1);
    }
};

} // namespace tst_renderoutputhandlers

VXL_TEST_MAIN(tst_renderoutputhandlers::TestRenderOutputHandlers)
#include "tst_renderoutputhandlers.moc"
