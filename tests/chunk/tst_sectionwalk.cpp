#include "handlerfixture.h"

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/java2844handlers.h"
#include "chunk/sectionfunctions.h"
#include "lua/luascripthost.h"
#include "nbt/nbtparser.h"
#include "nbt/taglist.h"
#include "realworlds.h"
#include "realworldsample.h"
#include "testzip.h"
#include "world/javaworld.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>
#include <vector>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_sectionwalk {

// Whole-section writes (the setSection slot) against the block-by-block walk
// they stand in for: the same sections go through Java2844Handlers::
// walkSection once with the output's slot and once with the slot taken
// away, and both outputs must come out the same to the byte.

namespace {

using SetSection = bool (*)(ChunkConverter*, const QVector<BlockState>&, const quint16*, int);

// The slot under test and how many sections it took on (rather than
// declining them to the block walk).
SetSection g_setSection = nullptr;
int g_taken = 0;

bool countingSetSection(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices,
                        int sectionY)
{
    const bool taken = g_setSection(self, palette, indices, sectionY);
    g_taken += taken ? 1 : 0;
    return taken;
}

BlockState java(const QByteArray& name, const QByteArray& states, qint32 key, quint8 waterlogged = 0)
{
    BlockState b = HandlerFixture::nameStates(name, states, key, 3463);
    b.waterlogged = waterlogged;
    return b;
}

// One input section: its palette (cache keys are palette positions, as the
// Java chunk classes number them), indices (empty: none) and Y relative to
// the row's base.
struct Section
{
    QVector<BlockState> palette;
    std::vector<quint16> indices;
    int y = 0;
};

// Air twice, plain blocks, a tile entity, water, kelp (always waterlogged)
// with and without the input's "not waterlogged" mark, a block the input
// marks waterlogged, stairs (neighbour rules), a block the database does
// not know (converts to air) and a light source.
QVector<BlockState> mixedPalette()
{
    return {java("minecraft:air", "", 0),
            java("minecraft:stone", "", 1),
            java("minecraft:chest", "facing=north", 2),
            java("minecraft:water", "level=0", 3),
            java("minecraft:kelp", "", 4),
            java("minecraft:kelp", "", 5, 2),
            java("minecraft:stone", "", 6, 1),
            java("minecraft:oak_stairs", "facing=north,half=bottom", 7),
            java("minecraft:granite", "", 8),
            java("minecraft:glowstone", "", 9),
            java("minecraft:grass_block", "snowy=false", 10),
            java("minecraft:air", "", 11)};
}

// Mostly air and stone in layers, the other entries scattered, stairs in
// runs (so that the neighbour rules see stairs around them), and
// `outsidePercent` of the indices past the palette's end.
std::vector<quint16> mixedIndices(quint32 seed, int paletteSize, int outsidePercent)
{
    QRandomGenerator rng(seed);
    std::vector<quint16> indices(4096);
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 16; ++y) {
                const int roll = int(rng.bounded(100));
                quint16 p = y < 6 ? 1 : 0;
                if (roll < outsidePercent)
                    p = quint16(roll % 2 ? paletteSize : 0xFFFF);
                else if (z >= 4 && z < 8 && y == 7)
                    p = 7;
                else if (roll < outsidePercent + 30)
                    p = quint16(rng.bounded(paletteSize));
                indices[size_t((x << 8) | (z << 4) | y)] = p;
            }
        }
    }
    return indices;
}

std::vector<Section> scenario(int outsidePercent)
{
    const int mixed = mixedPalette().size();
    std::vector<Section> sections;
    sections.push_back({mixedPalette(), mixedIndices(1, mixed, outsidePercent), 0});
    // The same section again: the output's caches and palettes are bound.
    sections.push_back({mixedPalette(), mixedIndices(2, mixed, outsidePercent), 0});
    sections.push_back({{java("minecraft:stone", "", 0)}, {}, 1});
    // One entry with indices: every block is that entry, even where an
    // index points past it.
    std::vector<quint16> junk(4096, 0);
    for (size_t i = 0; i < junk.size(); i += 7)
        junk[i] = 3;
    sections.push_back({{java("minecraft:chest", "facing=north", 0)}, junk, 2});
    // Mostly air over the stone section written before.
    std::vector<quint16> sparse(4096, 0);
    for (size_t i = 0; i < sparse.size(); i += 5)
        sparse[i] = 1;
    sections.push_back({{java("minecraft:air", "", 0), java("minecraft:kelp", "", 1)}, sparse, 1});
    sections.push_back({mixedPalette(), mixedIndices(3, mixed, outsidePercent), 3});
    sections.push_back({{java("minecraft:granite", "", 0), java("minecraft:air", "", 1)}, mixedIndices(4, 2, 0), 4});
    sections.push_back({{java("minecraft:glowstone", "", 0)}, junk, 5});
    sections.push_back({{java("minecraft:air", "", 0)}, {}, 6});
    return sections;
}

// One conversion of the scenario's sections into `format`'s output, with
// or without the section slot.
struct Walk
{
    Walk(HandlerFixture& fx, int version, bool raise, bool prepare, bool withSlot)
        : input(new ChunkJavaV2844(0, 0, 0))
    {
        ConversionOptions options;
        options.addBedrock = false;
        options.mixedComp = false;
        options.raise = raise;
        conv.reset(new ChunkConverter(input.get(), fx.targets(EDITION_JAVA, EDITION_BEDROCK, version), options,
                                      prepare));
        output.reset(conv->output);
        table = *conv->outputSlots;
        g_setSection = table.setSection;
        table.setSection = withSlot ? countingSetSection : nullptr;
        conv->outputSlots = &table;
    }
    ~Walk() { delete conv->pendingTileEntities; }

    void run(const std::vector<Section>& sections, int baseY)
    {
        for (const Section& s : sections)
            Java2844Handlers::walkSection(conv.get(), s.palette, s.indices.empty() ? nullptr : s.indices.data(),
                                          baseY + s.y);
    }

    std::unique_ptr<ChunkJavaV2844> input;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> output;
    ChunkConverter::OutputHandlers table {};
};

// Everything the intermediate chunk holds after the block walk, section by
// section: palette, both index arrays (whether allocated, and their bytes)
// and the column heights.
QByteArray dumpInternal(const ChunkInternal* c)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    for (int i = 0; i < ChunkInternal::kSectionCount; ++i) {
        const ChunkInternal::Section& section = c->sections[i];
        s << i << section.palette;
        s << bool(section.lowIndex) << bool(section.highIndex);
        if (section.lowIndex)
            s.writeRawData(reinterpret_cast<const char*>(section.lowIndex.get()), ChunkInternal::kSectionBlocks);
        if (section.highIndex)
            s.writeRawData(reinterpret_cast<const char*>(section.highIndex.get()), ChunkInternal::kSectionBlocks);
    }
    s.writeRawData(reinterpret_cast<const char*>(c->skyHeights), sizeof(c->skyHeights));
    s.writeRawData(reinterpret_cast<const char*>(c->mapHeights), sizeof(c->mapHeights));
    s << c->topY;
    return out;
}

// The sanitizer build is many times slower per block: there the world test
// takes a sample of the region's chunks (realworldsample.h), these first
// ones and then the first of each DataVersion and status.
constexpr int kFirstChunks = 32;

// The first differing byte, for the failure message.
QByteArray firstDifference(const QByteArray& a, const QByteArray& b)
{
    int i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    return "sizes " + QByteArray::number(a.size()) + " and " + QByteArray::number(b.size()) + ", first difference at "
        + QByteArray::number(i);
}

} // namespace

class TestSectionWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsBlockByBlock_data();
    void sameAsBlockByBlock();
    void realWorldSameAsBlockByBlock();

private:
    std::unique_ptr<HandlerFixture> m_fx;
};

void TestSectionWalk::initTestCase()
{
    m_fx.reset(new HandlerFixture());
    QVERIFY(m_fx->ok());
}

void TestSectionWalk::sameAsBlockByBlock_data()
{
    QTest::addColumn<int>("version");       // Bedrock target
    QTest::addColumn<bool>("raise");        // old-height target: blocks lifted by 64
    QTest::addColumn<int>("baseY");         // section Y of the scenario's first section
    QTest::addColumn<int>("outsidePercent"); // indices past the palette's end
    QTest::addColumn<bool>("fullPalettes"); // output palettes of the base section filled up beforehand
    QTest::addColumn<int>("preparedTaken"); // sections the intermediate chunk's slot writes whole
    QTest::addColumn<int>("bedrockTaken");  // and the Bedrock chunk's

    // Eight sections reach the slot (a lone air entry never does).
    QTest::newRow("tall world") << 20080000 << false << -4 << 3 << false << 8 << 8;
    QTest::newRow("old heights, raised") << 17041001 << true << -4 << 3 << false << 8 << 8;
    // Sections 126 (partly above the limit) and above go block by block.
    QTest::newRow("height limit") << 20080000 << false << 124 << 3 << false << 4 << 4;
    // Old Bedrock heights end at 255; the intermediate chunk has no such limit.
    QTest::newRow("old heights, top") << 17041001 << false << 14 << 3 << false << 8 << 4;
    // Every index of the mixed sections past the palette's end.
    QTest::newRow("all indices outside") << 20080000 << false << -4 << 100 << false << 8 << 8;
    // A Bedrock palette four entries short of its limit, so that later
    // entries find no place, and an intermediate palette of 300 entries, so
    // that new ones need high index bytes. Few blocks: every block of an
    // entry without a place searches the whole palette again.
    QTest::newRow("full palettes") << 20080000 << false << -4 << 97 << true << 8 << 8;
}

void TestSectionWalk::sameAsBlockByBlock()
{
    QFETCH(int, version);
    QFETCH(bool, raise);
    QFETCH(int, baseY);
    QFETCH(int, outsidePercent);
    QFETCH(bool, fullPalettes);
    QFETCH(int, preparedTaken);
    QFETCH(int, bedrockTaken);
    const std::vector<Section> sections = scenario(outsidePercent);

    // The prepare stage into the intermediate chunk.
    Walk preparedSlow(*m_fx, version, raise, true, false);
    Walk preparedFast(*m_fx, version, raise, true, true);
    QVERIFY(g_setSection);
    if (fullPalettes) {
        // 300 entries that no block converts to: new entries get indices above 255.
        const int at = (raise ? baseY * 16 + 64 : baseY * 16);
        for (Walk* w : {&preparedSlow, &preparedFast}) {
            w->conv->clearBlock(0, 0, 0, qint16(baseY * 16), 0);
            ChunkInternal::Section& s = static_cast<ChunkInternal*>(w->output.get())->sections[quint8(floorDiv16(at))];
            for (int i = 0; i < 300; ++i)
                s.palette.append(InternalBlock(0xABCD000000000000ull) + quint64(i));
        }
    }
    preparedSlow.run(sections, baseY);
    g_taken = 0;
    preparedFast.run(sections, baseY);
    QCOMPARE(g_taken, preparedTaken);
    const QByteArray slowPrepared = dumpInternal(static_cast<ChunkInternal*>(preparedSlow.output.get()));
    const QByteArray fastPrepared = dumpInternal(static_cast<ChunkInternal*>(preparedFast.output.get()));
    QVERIFY2(slowPrepared == fastPrepared, firstDifference(slowPrepared, fastPrepared).constData());
    if (fullPalettes) {
        const int at = (raise ? baseY * 16 + 64 : baseY * 16);
        QVERIFY(static_cast<ChunkInternal*>(preparedFast.output.get())->sections[quint8(floorDiv16(at))].highIndex);
    }

    // The convert stage into the Bedrock chunk, with the intermediate chunk
    // for the stairs' neighbour rules.
    auto* prepared = static_cast<ChunkInternal*>(preparedSlow.output.get());
    prepared->neighbours[4] = prepared;
    Walk slow(*m_fx, version, raise, false, false);
    Walk fast(*m_fx, version, raise, false, true);
    if (fullPalettes) {
        const int y = baseY * 16;
        const int at = raise ? y + 64 : y;
        for (Walk* w : {&slow, &fast}) {
            w->conv->clearBlock(0, 0, 0, qint16(y), 0);
            auto* out = static_cast<ChunkBedrock*>(w->output.get());
            BlockStorage* layer = out->subChunks[quint8(floorDiv16(at))].storages.at(0).get();
            for (int i = layer->states.size(); i < 0xFFFF - 4; ++i)
                layer->states.append(new BlockState(
                    BlockState::fromNameStates("minecraft:filler_" + QByteArray::number(i), QByteArray())));
        }
    }
    for (Walk* w : {&slow, &fast})
        w->conv->prepared = prepared;
    slow.run(sections, baseY);
    g_taken = 0;
    fast.run(sections, baseY);
    QCOMPARE(g_taken, bedrockTaken);

    // Records (sub-chunks, heights and biomes), and the tile entities queued
    // for the script in the same order.
    const QByteArray slowBundle = slow.output->serialize();
    const QByteArray fastBundle = fast.output->serialize();
    QVERIFY(!slowBundle.isEmpty());
    QVERIFY2(slowBundle == fastBundle, firstDifference(slowBundle, fastBundle).constData());
    QVERIFY(slow.conv->pendingTileEntities);
    QVERIFY(fast.conv->pendingTileEntities);
    QVERIFY(slow.conv->pendingTileEntities->childCount > 0);
    QCOMPARE(NBTParser(false).serialize(fast.conv->pendingTileEntities),
             NBTParser(false).serialize(slow.conv->pendingTileEntities));
    if (fullPalettes) {
        const int at = raise ? baseY * 16 + 64 : baseY * 16;
        auto* out = static_cast<ChunkBedrock*>(fast.output.get());
        QCOMPARE(out->subChunks[quint8(floorDiv16(at))].storages.at(0)->states.size(), 0xFFFF);
    }
}

// The chunks of a real world region, prepared and converted to Bedrock as
// the pipeline does (script host included), once with the section slots
// and once block by block.
void TestSectionWalk::realWorldSameAsBlockByBlock()
{
    VXL_REQUIRE_TESTDATA(data);
    const QString folder = vxltest::makeTempDir(QStringLiteral("sectionwalk"));
    QString error;
    QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), folder, &error),
             qPrintable(error));
    ConversionTableSet* targets = m_fx->targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
    std::unique_ptr<LuaScriptHost> host = m_fx->host(targets);
    QVERIFY(host);
    const ConversionOptions options;

    // One stage of one chunk with or without the slot; `prepared` for the
    // convert stage. Returns the output chunk (the caller owns it) and the
    // queued tile entities' bytes.
    const auto stage = [&](Chunk* input, Chunk* prepared, bool withSlot, QByteArray* tileEntities) {
        ChunkConverter conv(input, targets, options, prepared == nullptr);
        ChunkConverter::OutputHandlers table = *conv.outputSlots;
        g_setSection = table.setSection;
        if (!withSlot)
            table.setSection = nullptr;
        else
            table.setSection = countingSetSection;
        conv.outputSlots = &table;
        std::unique_ptr<Chunk> output(conv.output);
        if (prepared) {
            conv.prepared = prepared;
            conv.setContext(host.get());
        }
        Chunk* result = conv.convertInput();
        if (result != output.get())
            output.reset(result);
        host->bindChunks(nullptr, nullptr);
        if (tileEntities && conv.pendingTileEntities)
            *tileEntities = NBTParser(false).serialize(conv.pendingTileEntities);
        delete conv.pendingTileEntities;
        return output.release();
    };

    JavaWorld world(folder, false);
    int compared = 0;
    g_taken = 0;
    vxltest::RealWorldSample sample(kFirstChunks);
    for (int index = 0; index < 1024; ++index) {
        const QByteArray nbt = realworlds::recordPayload(world.readFile(
            QStringLiteral("region/r.0.0.mca/:CHUNK/%1,%2").arg(index % 32).arg(index / 32)));
        if (nbt.isEmpty() || !sample.take(realworlds::javaChunkKinds(nbt)))
            continue;
        std::unique_ptr<Chunk> slowIn(createChunk(index % 32, index / 32, 0, EDITION_JAVA, nbt));
        std::unique_ptr<Chunk> fastIn(createChunk(index % 32, index / 32, 0, EDITION_JAVA, nbt));
        if (!slowIn || slowIn->format != JAVA_2844)
            continue;

        std::unique_ptr<Chunk> slowPrepared(stage(slowIn.get(), nullptr, false, nullptr));
        std::unique_ptr<Chunk> fastPrepared(stage(fastIn.get(), nullptr, true, nullptr));
        QVERIFY(slowPrepared && fastPrepared);
        QVERIFY2(dumpInternal(static_cast<ChunkInternal*>(slowPrepared.get()))
                     == dumpInternal(static_cast<ChunkInternal*>(fastPrepared.get())),
                 qPrintable(QStringLiteral("prepared chunk %1").arg(index)));

        QByteArray slowTiles;
        QByteArray fastTiles;
        std::unique_ptr<Chunk> slowOut(stage(slowIn.get(), slowPrepared.get(), false, &slowTiles));
        std::unique_ptr<Chunk> fastOut(stage(fastIn.get(), fastPrepared.get(), true, &fastTiles));
        QVERIFY(slowOut && fastOut);
        const QByteArray slowBundle = slowOut->serialize();
        const QByteArray fastBundle = fastOut->serialize();
        QVERIFY2(slowBundle == fastBundle, qPrintable(QStringLiteral("chunk %1: ").arg(index)
                                                      + QString::fromLatin1(firstDifference(slowBundle, fastBundle))));
        QVERIFY2(slowTiles == fastTiles, qPrintable(QStringLiteral("tile entities of chunk %1").arg(index)));
        ++compared;
    }
    qInfo("chunks: %s", sample.summary().constData());
    QVERIFY(compared > 0);
    QVERIFY(g_taken > 0);
}

} // namespace tst_sectionwalk

VXL_TEST_MAIN(tst_sectionwalk::TestSectionWalk)
#include "tst_sectionwalk.moc"
