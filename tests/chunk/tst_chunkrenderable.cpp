/*
 * Unit tests for ChunkRenderable, the renderable chunk held in memory. A new chunk has no
 * sections, no serialized form and version -1. blockSectionForWrite and tintSectionForWrite create
 * a section on first use and return that same section for every height in its band of 16. tintsAt
 * reads a section's index and palette, and falls back to the default BiomeTints. Section slots are
 * the height shifted right by four and taken as a byte, so heights -2048 to 2047 fill all 256
 * slots.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkrenderable.h"
#include "testsupport.h"

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkrenderable {

class TestChunkRenderable : public QObject
{
    Q_OBJECT
private slots:
    void construction()
    {
        ChunkRenderable c(-4, 9, 1);
        QCOMPARE(c.x, -4);
        QCOMPARE(c.z, 9);
        QCOMPARE(c.dimension, quint8(1));
        QCOMPARE(c.platform, 0);
        QCOMPARE(c.format, quint8(RENDERABLE));
        // version() stays -1 and serialize() gives nothing, even after renderVersion is set and
        // parse() runs further down.
        QCOMPARE(c.version(), -1);
        QVERIFY(c.serialize().isEmpty());
        for (int i = 0; i < ChunkRenderable::kSectionCount; ++i) {
            QCOMPARE(c.blockSections[i].airIndex, quint16(0xFFFF));
            QVERIFY(!c.blockSections[i].present);
            QVERIFY(!c.tintSections[i].present);
        }
        // This is the last of the 256 column heights; it starts at zero, as the shade flags do.
        QCOMPARE(c.heightMap[255], qint16(0));
        QCOMPARE(c.shadeFlags[0], quint8(0));
        c.renderVersion = 5;
        c.parse();
        QCOMPARE(c.version(), -1);
    }

    void sectionsAndIndexOrders()
    {
        // Blocks: y fastest, then z, then x. Tints: x fastest, then z, then y.
        QCOMPARE(ChunkRenderable::blockIndex(1, 2, 3), 1 * 256 + 2 * 16 + 3);
        QCOMPARE(ChunkRenderable::tintIndex(1, 2, 3), 3 * 256 + 2 * 16 + 1);
        // A negative height counts from the top of its section: -1 gives local y 15, so 15*256 +
        // 15*16 + 15 = 4095.
        QCOMPARE(ChunkRenderable::blockIndex(15, 15, -1), 4095);
        // -1 shifted right by four is -1, stored as slot 255; -2048 gives -128, stored as slot
        // 128.
        QCOMPARE(ChunkRenderable::sectionOf(-1), 255);
        QCOMPARE(ChunkRenderable::sectionOf(-2048), 128);
        QCOMPARE(ChunkRenderable::sectionOf(2047), 127);

        ChunkRenderable c(0, 0, 0);
        ChunkRenderable::BlockSection& s = c.blockSectionForWrite(-20);
        // -20 shifted right by four is -2, which is slot 254.
        QCOMPARE(&s, &c.blockSections[254]);
        QVERIFY(s.present);
        QCOMPARE(s.indices[4095], quint16(0));
        s.palette.append(BlockState::fromName("stone", 0).clone()); // freed with the chunk
        s.indices[ChunkRenderable::blockIndex(2, 3, -20)] = 0;
        // -17 also shifts to -2, so it reaches the same slot.
        QCOMPARE(&c.blockSectionForWrite(-17), &s); // same section, indices kept
        QVERIFY(!c.blockSections[255].present);
    }

    void tintsAt_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("found");
        QTest::newRow("inside") << 40 << true;
        QTest::newRow("lowest") << -2032 << true;
        QTest::newRow("highest") << 2030 << true;
        QTest::newRow("below range") << -2033 << false;
        QTest::newRow("above range") << 2031 << false;
        QTest::newRow("section without tints") << 100 << false;
    }
    void tintsAt()
    {
        QFETCH(int, y);
        QFETCH(bool, found);
        ChunkRenderable c(0, 0, 0);
        BiomeTints swamp;
        swamp.grass = 0xFF6A7039;
        swamp.foliage = 0xFF6A7039;
        swamp.water = 0xFF617B64;
        // Every height gets a palette and an index, even the two out of range, so a default answer
        // can come only from the range check. 2030 and 2031 share section 126, so the limit is a
        // height, not a section.
        for (int sy : {40, -2032, 2030, -2033, 2031}) {
            ChunkRenderable::TintSection& t = c.tintSectionForWrite(sy);
            if (t.palette.isEmpty())
                t.palette = {BiomeTints(), swamp};
        }
        // (x 3, z 5) is swamp at each of these heights: the out-of-range
        // ones must still answer the default.
        for (int sy : {40, -2032, 2030, -2033, 2031})
            c.tintSections[ChunkRenderable::sectionOf(sy)].indices[ChunkRenderable::tintIndex(3, 5, sy)] = 1;

        // 77 is a sentinel: a miss must leave it unchanged.
        quint16 index = 77;
        // x and z are taken modulo 16.
        const BiomeTints t = c.tintsAt(3 + 32, 5 - 16, y, &index);
        if (found) {
            QCOMPARE(index, quint16(1));
            QVERIFY(t == swamp);
        } else {
            QCOMPARE(index, quint16(77));
            QVERIFY(t == BiomeTints());
            QCOMPARE(t.grass, 0xFF91BD59u);
            QCOMPARE(t.foliage, 0xFF77AB2Fu);
            QCOMPARE(t.water, 0xFF3F76E4u);
        }
    }

    void tintIndexBeyondPaletteGivesDefault()
    {
        ChunkRenderable c(0, 0, 0);
        ChunkRenderable::TintSection& t = c.tintSectionForWrite(0);
        t.indices[0] = 9; // empty palette
        quint16 index = 0;
        QVERIFY(c.tintsAt(0, 0, 0, &index) == BiomeTints());
        // The index is still reported even though the palette has no entry 9, and a null index
        // pointer is accepted.
        QCOMPARE(index, quint16(9));
        QVERIFY(c.tintsAt(0, 0, 0, nullptr) == BiomeTints());
    }
};

} // namespace tst_chunkrenderable

VXL_TEST_MAIN(tst_chunkrenderable::TestChunkRenderable)
#include "tst_chunkrenderable.moc"
