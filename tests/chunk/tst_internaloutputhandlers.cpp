#include "handlerfixture.h"

#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/relight.h"
#include "chunk/sectionfunctions.h"

#include <QtTest>

#include <map>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_internaloutputhandlers {

namespace {

// A prepare-stage conversion of a Java 2844 input (DataVersion 3463) into an
// intermediate chunk, with the tables of a Java 1.19.2 target (heights start
// at its lowest y, -64). Owns the intermediate chunk.
struct Prepare
{
    Prepare(HandlerFixture& fx, int x = 0, int z = 0, quint8 dimension = 0, ConversionOptions options = plain(),
            int targetVersion = 3120)
        : input(new ChunkJavaV2844(x, z, dimension))
    {
        options.mixedComp = false;
        conv.reset(new ChunkConverter(input.get(), fx.targets(EDITION_JAVA, EDITION_JAVA, targetVersion), options, true));
        output.reset(out());
    }

    static ConversionOptions plain()
    {
        ConversionOptions o;
        o.addBedrock = false;
        return o;
    }

    ChunkInternal* out() const { return static_cast<ChunkInternal*>(conv->output); }
    ChunkInternal::Section& section(int y) const { return out()->sections[quint8(floorDiv16(y))]; }
    // The palette entry at local (x, z) and height y; ~0 where there is none.
    InternalBlock at(int x, int z, int y) const
    {
        const ChunkInternal::Section& s = section(y);
        if (!s.lowIndex)
            return ~InternalBlock(0);
        const int i = x * 256 + z * 16 + (y & 15);
        const int index = s.lowIndex[i] + (s.highIndex ? 256 * s.highIndex[i] : 0);
        return index < s.palette.size() ? s.palette.at(index) : ~InternalBlock(0);
    }
    void set(const QByteArray& name, const QByteArray& states, qint32 key, int x, int z, int y)
    {
        const BlockState b = HandlerFixture::nameStates(name, states, key, 3463);
        conv->setBlock(&b, quint8(x), quint8(z), qint16(y), 0);
    }

    std::unique_ptr<ChunkJavaV2844> input;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> output;
};

// A table whose every input converts to a state with tags = cacheKey + 1,
// so that a section can be given any number of distinct entries.
class DistinctTags : public ConversionTableInterface
{
public:
    BlockState* convert(const BlockState& input, quint8) const override
    {
        std::unique_ptr<BlockState>& s = m_states[input.cacheKey];
        if (!s) {
            s.reset(new BlockState(BlockState::fromNameStates("minecraft:stone", QByteArray())));
            s->tags = quint64(input.cacheKey) + 1;
        }
        return s.get();
    }
    bool findOutputById(const QByteArray&, const QByteArray&, int, quint8, Output*) const override { return false; }

private:
    mutable std::map<qint32, std::unique_ptr<BlockState>> m_states;
};

} // namespace

class TestInternalOutputHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sectionArithmetic_data();
    void sectionArithmetic();
    void equalTagsShareOneEntry();
    void airOnlySectionHoldsOneEntry();
    void clearKeyNeverShadowsABlock();
    void columnHeights_data();
    void columnHeights();
    void guardAndRaise();
    void indicesAbove255();
    void staleMapIndexIsBoundAgain();
    void bedrockFloor();
    void relightsAGridOfPreparedChunks();

private:
    std::unique_ptr<HandlerFixture> m_fx;
};

void TestInternalOutputHandlers::initTestCase()
{
    m_fx.reset(new HandlerFixture());
    QVERIFY(m_fx->ok());
}

void TestInternalOutputHandlers::sectionArithmetic_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("div");
    QTest::addColumn<int>("mod");
    QTest::newRow("-1") << -1 << -1 << 15;
    QTest::newRow("16") << 16 << 1 << 0;
    QTest::newRow("-16") << -16 << -1 << 0;
    QTest::newRow("-17") << -17 << -2 << 15;
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("15") << 15 << 0 << 15;
    QTest::newRow("-2032") << -2032 << -127 << 0;
    QTest::newRow("2030") << 2030 << 126 << 14;
}

void TestInternalOutputHandlers::sectionArithmetic()
{
    QFETCH(int, v);
    QFETCH(int, div);
    QFETCH(int, mod);
    QCOMPARE(floorDiv16(v), div);
    QCOMPARE(floorMod16(v), mod);
    QCOMPARE(floorDiv16(v) * 16 + floorMod16(v), v);
}

void TestInternalOutputHandlers::equalTagsShareOneEntry()
{
    Prepare p(*m_fx);
    // Stone and grass are both solid and opaque: their tags are equal.
    p.set("stone", "", 1, 0, 0, 5);
    p.set("grass_block", "snowy=false", 2, 1, 0, 5);
    p.set("water", "level=0", 3, 2, 0, 5);
    p.set("stone", "", 1, 3, 0, 5); // known key
    ChunkInternal::Section& s = p.section(5);
    // Entry 0 is air, what the cells nobody wrote read as.
    QCOMPARE(s.palette.size(), 3);
    QCOMPARE(s.palette.at(0), InternalBlock(0));
    QCOMPARE(BlockTags::lightByte(s.palette.at(1)), quint8(63));
    QVERIFY(BlockTags::flags(s.palette.at(1)) & BlockTags::FLAG_SOLID);
    QCOMPARE(BlockTags::lightByte(s.palette.at(2)), quint8(0x42));
    QCOMPARE(s.paletteMap.value(1), quint16(1));
    QCOMPARE(s.paletteMap.value(2), quint16(1));
    QCOMPARE(s.paletteMap.value(3), quint16(2));
    QCOMPARE(int(s.lowIndex[2 * 256 + 5]), 2);
    QCOMPARE(int(s.lowIndex[3 * 256 + 5]), 1);
    QCOMPARE(p.at(7, 7, 5), InternalBlock(0)); // never written: air
    QVERIFY(!s.highIndex);

    // A block without conversion records 0, the entry of air.
    p.set("no_such_block", "", 4, 4, 0, 5);
    QCOMPARE(s.palette.size(), 3);
    QCOMPARE(p.at(4, 0, 5), InternalBlock(0));
    // So does every block without tables.
    p.conv->blockTable = nullptr;
    p.set("stone", "", 9, 5, 0, 5);
    QCOMPARE(p.at(5, 0, 5), InternalBlock(0));
    QCOMPARE(s.palette.size(), 3);
}

void TestInternalOutputHandlers::airOnlySectionHoldsOneEntry()
{
    Prepare p(*m_fx);
    for (int x = 0; x < 16; ++x)
        p.conv->clearBlock(quint32(x % 3), quint8(x), quint8(15 - x), qint16(32 + x % 16), 0);
    ChunkInternal::Section& s = p.section(40);
    QCOMPARE(s.palette, QVector<InternalBlock>{0});
    QVERIFY(s.lowIndex);
    QVERIFY(!s.highIndex);
    for (int i = 0; i < ChunkInternal::kSectionBlocks; ++i)
        QCOMPARE(int(s.lowIndex[i]), 0);
    // Air raises no height: the column maps keep the target's lowest y.
    for (int c = 0; c < 256; ++c) {
        QCOMPARE(int(p.out()->skyHeights[c]), -64);
        QCOMPARE(int(p.out()->mapHeights[c]), -64);
    }
    QCOMPARE(int(p.out()->topY), -64);
}

// Input handlers other than the Bedrock one clear with key 0, which may also
// be the key of a real block of the same section.
void TestInternalOutputHandlers::clearKeyNeverShadowsABlock()
{
    Prepare p(*m_fx);
    p.conv->clearBlock(0, 0, 0, 5, 0);
    p.set("stone", "", 0, 1, 0, 5);
    p.conv->clearBlock(0, 2, 0, 5, 0);
    QCOMPARE(p.at(0, 0, 5), InternalBlock(0));
    QCOMPARE(BlockTags::lightByte(p.at(1, 0, 5)), quint8(63));
    QCOMPARE(p.at(2, 0, 5), InternalBlock(0));
}

void TestInternalOutputHandlers::columnHeights_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<bool>("sky");
    QTest::addColumn<bool>("map");

    QTest::newRow("opaque (0x3F)") << QByteArray("stone") << QByteArray() << true << true;
    QTest::newRow("sky diffuser (0x42)") << QByteArray("water") << QByteArray("level=0") << true << false;
    QTest::newRow("opaque light source (0xCF)") << QByteArray("glowstone") << QByteArray() << true << true;
    QTest::newRow("no faces (0)") << QByteArray("chest") << QByteArray("facing=north") << false << false;
}

void TestInternalOutputHandlers::columnHeights()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, states);
    QFETCH(bool, sky);
    QFETCH(bool, map);

    Prepare p(*m_fx);
    p.set(name, states, 1, 3, 7, 70);
    p.set(name, states, 1, 3, 7, 20); // lower: never lowers a height
    const int column = 3 * 16 + 7;
    QCOMPARE(int(p.out()->skyHeights[column]), sky ? 71 : -64);
    QCOMPARE(int(p.out()->topY), sky ? 71 : -64);
    QCOMPARE(int(p.out()->mapHeights[column]), map ? 71 : -64);
    QCOMPARE(int(p.out()->skyHeights[7 * 16 + 3]), -64); // x * 16 + z, not z * 16 + x
}

void TestInternalOutputHandlers::guardAndRaise()
{
    {
        Prepare p(*m_fx);
        const BlockState stone = HandlerFixture::nameStates("stone", "", 1, 3463);
        p.conv->setBlock(&stone, 16, 0, 5, 0);
        p.conv->setBlock(&stone, 0, 16, 5, 0);
        p.conv->setBlock(&stone, 0, 0, 5, 1);
        p.conv->setBlock(&stone, 0, 0, 2031, 0);
        p.conv->setBlock(&stone, 0, 0, -2033, 0);
        p.conv->clearBlock(0, 0, 0, 2031, 0);
        for (const ChunkInternal::Section& s : p.out()->sections) {
            QVERIFY(!s.lowIndex);
            QVERIFY(s.palette.isEmpty());
        }
        p.conv->setBlock(&stone, 0, 0, -2032, 0);
        p.conv->setBlock(&stone, 15, 15, 2030, 0);
        QCOMPARE(BlockTags::lightByte(p.at(0, 0, -2032)), quint8(63));
        QCOMPARE(BlockTags::lightByte(p.at(15, 15, 2030)), quint8(63));
        QCOMPARE(int(p.out()->sections[quint8(-127)].palette.size()), 2); // air and stone
    }
    // Raise (a tall input to an older target): every block moves up by 64.
    ConversionOptions options = Prepare::plain();
    options.raise = true;
    Prepare p(*m_fx, 0, 0, 0, options, 2730);
    QVERIFY(p.conv->conversionContext.raise);
    p.set("stone", "", 1, 2, 3, -64);
    p.set("stone", "", 1, 2, 3, 0);
    QCOMPARE(BlockTags::lightByte(p.at(2, 3, 0)), quint8(63));
    QCOMPARE(BlockTags::lightByte(p.at(2, 3, 64)), quint8(63));
    QVERIFY(!p.section(-64).lowIndex);
    QCOMPARE(int(p.out()->skyHeights[2 * 16 + 3]), 65);
    QCOMPARE(int(p.out()->mapHeights[2 * 16 + 3]), 65);
}

// Palette indices above 255 keep their high byte in highIndex; a smaller
// index written later over the same block clears it.
void TestInternalOutputHandlers::indicesAbove255()
{
    Prepare p(*m_fx);
    DistinctTags table;
    p.conv->blockTable = &table;
    for (int key = 0; key < 300; ++key) {
        const BlockState b = HandlerFixture::nameStates("stone", "", key);
        p.conv->setBlock(&b, quint8(key / 16 % 16), quint8(key % 16), qint16(key / 256), 0);
    }
    ChunkInternal::Section& s = p.section(0);
    QCOMPARE(s.palette.size(), 301); // air first
    QVERIFY(s.highIndex);
    const int block = (299 / 16 % 16) * 256 + (299 % 16) * 16 + 1;
    QCOMPARE(int(s.lowIndex[block]), 300 & 0xFF);
    QCOMPARE(int(s.highIndex[block]), 1);
    QCOMPARE(p.at(299 / 16 % 16, 299 % 16, 1), InternalBlock(300));

    const BlockState again = HandlerFixture::nameStates("stone", "", 5);
    p.conv->setBlock(&again, quint8(299 / 16 % 16), quint8(299 % 16), 1, 0);
    QCOMPARE(p.at(299 / 16 % 16, 299 % 16, 1), InternalBlock(6));
    QCOMPARE(int(s.highIndex[block]), 0);
}

void TestInternalOutputHandlers::staleMapIndexIsBoundAgain()
{
    Prepare p(*m_fx);
    p.set("stone", "", 1, 0, 0, 0);
    ChunkInternal::Section& s = p.section(0);
    s.paletteMap.insert(1, 77);
    p.set("stone", "", 1, 1, 0, 0);
    QCOMPARE(BlockTags::lightByte(p.at(1, 0, 0)), quint8(63));
    QCOMPARE(s.paletteMap.value(1), quint16(1));
    QCOMPARE(s.palette.size(), 2);
}

void TestInternalOutputHandlers::bedrockFloor()
{
    // Through the constructor: a tall overworld input to an older target.
    ConversionOptions options = Prepare::plain();
    options.addBedrock = true;
    Prepare p(*m_fx, 0, 0, 0, options, 2730);
    QVERIFY(p.conv->conversionContext.addBedrock);
    p.conv->finish();
    ChunkInternal::Section& s = p.section(0);
    QCOMPARE(s.palette.size(), 2);
    QCOMPARE(s.palette.at(0), InternalBlock(0));
    QCOMPARE(BlockTags::lightByte(s.palette.at(1)), quint8(63)); // bedrock: solid and opaque
    QVERIFY(BlockTags::flags(s.palette.at(1)) & BlockTags::FLAG_SOLID);
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            QCOMPARE(int(s.lowIndex[x * 256 + z * 16]), 1);
            QCOMPARE(int(s.lowIndex[x * 256 + z * 16 + 1]), 0);
            QCOMPARE(int(p.out()->skyHeights[x * 16 + z]), 1);
        }
    }

    // A column already taller keeps its height; a section with blocks keeps
    // them above y 0.
    Prepare q(*m_fx, 0, 0, 0, options, 2730);
    q.set("water", "level=0", 1, 4, 4, 0);
    q.set("water", "level=0", 1, 4, 4, 1);
    q.conv->finish();
    QCOMPARE(q.section(0).palette.size(), 3); // air, water, bedrock
    QCOMPARE(BlockTags::lightByte(q.at(4, 4, 0)), quint8(63));
    QCOMPARE(BlockTags::lightByte(q.at(4, 4, 1)), quint8(0x42));
    QCOMPARE(int(q.out()->skyHeights[4 * 16 + 4]), 2);

    // Nether: nothing, even when the flag is forced on; no flag: nothing.
    Prepare nether(*m_fx, 0, 0, 1);
    nether.conv->conversionContext.addBedrock = true;
    nether.conv->finish();
    QVERIFY(!nether.section(0).lowIndex);
    Prepare off(*m_fx);
    off.conv->finish();
    QVERIFY(!off.section(0).lowIndex);
}

// Nine prepared chunks, linked as the pipeline links them, relight across
// their borders.
void TestInternalOutputHandlers::relightsAGridOfPreparedChunks()
{
    std::vector<std::unique_ptr<Prepare>> grid;
    for (int i = 0; i < 9; ++i) {
        grid.emplace_back(new Prepare(*m_fx, i / 3 - 1, i % 3 - 1));
        Prepare& p = *grid.back();
        // An opaque roof at y 60 over air; the centre holds a light source
        // under it at its east border.
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                for (int y = 32; y < 60; ++y)
                    p.conv->clearBlock(0, quint8(x), quint8(z), qint16(y), 0);
                p.set("stone", "", 1, x, z, 60);
            }
        }
        if (i == 4)
            p.set("glowstone", "", 2, 15, 8, 40);
    }
    for (int i = 0; i < 9; ++i) {
        const int cx = i / 3 - 1;
        const int cz = i % 3 - 1;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dz = -1; dz <= 1; ++dz) {
                const int nx = cx + dx;
                const int nz = cz + dz;
                grid[i]->out()->neighbours[(dx + 1) * 3 + (dz + 1)] =
                    (nx >= -1 && nx <= 1 && nz >= -1 && nz <= 1) ? grid[size_t((nx + 1) * 3 + (nz + 1))]->out()
                                                                  : nullptr;
            }
        }
    }
    ChunkInternal* centre = grid[4]->out();
    QCOMPARE(int(centre->skyHeights[3 * 16 + 3]), 61);
    QCOMPARE(int(centre->topY), 61);
    Relight::relight(centre);

    const auto block = [&](int x, int z, int y) { return int(Relight::lightAt(centre, x, z, y, false)); };
    const auto sky = [&](int x, int z, int y) { return int(Relight::lightAt(centre, x, z, y, true)); };
    QCOMPARE(block(15, 8, 40), 15);
    QCOMPARE(block(16, 8, 40), 14); // the chunk at dx +1
    QCOMPARE(block(17, 8, 40), 13);
    QCOMPARE(block(14, 8, 40), 14);
    QCOMPARE(block(15, 8, 41), 14);
    QCOMPARE(block(15, 8, 54), 1);
    QCOMPARE(block(15, 8, 55), 0);
    QCOMPARE(block(15, 8, 60), 0); // inside the roof
    // Open sky above the roof, darkness under it.
    QCOMPARE(sky(3, 3, 61), 15);
    QCOMPARE(sky(3, 3, 59), 0);
    QCOMPARE(sky(3, 3, 60), 0);
}

} // namespace tst_internaloutputhandlers

VXL_TEST_MAIN(tst_internaloutputhandlers::TestInternalOutputHandlers)
#include "tst_internaloutputhandlers.moc"
