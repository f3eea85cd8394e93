#include "chunk/chunkinternal.h"
#include "chunk/relight.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_relight {

namespace {

// A 3 x 3 grid of intermediate chunks, each linked to the neighbours that
// exist; `grid[4]` is the centre. Dropping a chunk leaves its slot missing.
struct Grid
{
    std::unique_ptr<ChunkInternal> grid[9];

    explicit Grid(qint16 skyHeight = 0, qint16 topY = 0)
    {
        for (int i = 0; i < 9; ++i) {
            grid[i].reset(new ChunkInternal(i / 3 - 1, i % 3 - 1, 0));
            Relight::fillHeights(grid[i].get(), skyHeight);
            grid[i]->topY = topY;
        }
        link();
    }

    void drop(int index)
    {
        grid[index].reset();
        link();
    }

    void link()
    {
        for (int i = 0; i < 9; ++i) {
            if (!grid[i])
                continue;
            const int cx = i / 3 - 1;
            const int cz = i % 3 - 1;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const int nx = cx + dx;
                    const int nz = cz + dz;
                    ChunkInternal* n = nullptr;
                    if (nx >= -1 && nx <= 1 && nz >= -1 && nz <= 1)
                        n = grid[(nx + 1) * 3 + (nz + 1)].get();
                    grid[i]->neighbours[(dx + 1) * 3 + (dz + 1)] = n;
                }
            }
        }
    }

    ChunkInternal* centre() { return grid[4].get(); }

    // Puts a block with these tags at centre-relative (x, z, y).
    void put(int x, int z, int y, InternalBlock block)
    {
        const int index = ((x >> 4) + 1) * 3 + ((z >> 4) + 1);
        ChunkInternal::Section& s = grid[index]->sections[(y >> 4) & 0xFF];
        if (!s.lowIndex) {
            s.lowIndex.reset(new quint8[ChunkInternal::kSectionBlocks]());
            if (s.palette.isEmpty())
                s.palette.append(0); // air
        }
        int slot = s.palette.indexOf(block);
        if (slot < 0) {
            slot = s.palette.size();
            s.palette.append(block);
        }
        s.lowIndex[(x & 15) * 256 + (z & 15) * 16 + (y & 15)] = quint8(slot);
    }

    static InternalBlock withLight(quint8 lightByte) { return InternalBlock(lightByte) << 48 | 1; }

    int block(int x, int z, int y) { return Relight::lightAt(centre(), x, z, y, false); }
    int sky(int x, int z, int y) { return Relight::lightAt(centre(), x, z, y, true); }
};

} // namespace

class TestRelight : public QObject
{
    Q_OBJECT
private slots:
    void sourceFadesByDistanceAcrossBorders()
    {
        Grid g(-2000); // sky out of the way
        g.put(8, 8, 8, Grid::withLight(0x8F));
        Relight::relight(g.centre());
        QCOMPARE(g.block(8, 8, 8), 15);
        QCOMPARE(g.block(9, 8, 8), 14);
        QCOMPARE(g.block(8, 8, 7), 14);
        QCOMPARE(g.block(8, 7, 8), 14);
        // Manhattan distance 14 reaches both neighbouring chunks along x and
        // the diagonal one; distance 15 is dark.
        QCOMPARE(g.block(-6, 8, 8), 1);
        QCOMPARE(g.block(22, 8, 8), 1);
        QCOMPARE(g.block(-1, 3, 8), 1);   // distance 14 in the chunk at dx -1
        QCOMPARE(g.block(-1, -1, 8), 0);  // distance 18 in the diagonal one
        QCOMPARE(g.block(1, 1, 8), 1);   // distance 14 inside the centre
        QCOMPARE(g.block(-7, 8, 8), 0);  // distance 15
        QCOMPARE(g.block(8, 8, 22), 1);  // one section up
        QCOMPARE(g.block(8, 8, -6), 1);  // section -1 (record 255)
        QVERIFY(g.grid[4]->sections[255].blockLight);
        QVERIFY(!g.grid[4]->sections[3].blockLight); // never lit: never allocated
    }

    void facesAndOpacity_data()
    {
        QTest::addColumn<int>("sourceX");
        QTest::addColumn<int>("wallByte");
        QTest::addColumn<int>("expected"); // block light at the wall block (9, 8, 8)
        QTest::newRow("opaque stays dark") << 8 << 63 << 0;
        QTest::newRow("opaque source keeps its own level") << 8 << 0xC5 << 5;
        QTest::newRow("+x face closed, light from -x enters") << 8 << 4 << 14;
        // From +x the direct step is refused: the light goes round (3 steps).
        QTest::newRow("+x face closed, light from +x goes round") << 10 << 4 << 12;
        QTest::newRow("-x face closed, light from +x enters") << 10 << 8 << 14;
        QTest::newRow("transparent") << 10 << 0 << 14;
    }
    void facesAndOpacity()
    {
        QFETCH(int, sourceX);
        QFETCH(int, wallByte);
        QFETCH(int, expected);
        Grid g(-2000);
        g.put(sourceX, 8, 8, Grid::withLight(0x8F));
        g.put(9, 8, 8, Grid::withLight(quint8(wallByte)));
        Relight::relight(g.centre());
        QCOMPARE(g.block(9, 8, 8), expected);
    }

    void skyDiffuserIsNoSource()
    {
        // Bit 6 alone marks a block that dims sky light (the block
        // database's encoding): its low bits are no level of emitted light.
        Grid g(-2000);
        g.put(8, 8, 8, Grid::withLight(0x4F));
        Relight::relight(g.centre());
        QCOMPARE(g.block(8, 8, 8), 0);
        QVERIFY(!g.grid[4]->sections[0].blockLight);
    }

    void levelsAboveFifteenAreClamped()
    {
        Grid g(-2000);
        g.put(8, 8, 8, Grid::withLight(0x80 | 0x3F)); // low six bits 63
        Relight::relight(g.centre());
        QCOMPARE(g.block(8, 8, 8), 15);
        QCOMPARE(g.block(-6, 8, 8), 1);
        QCOMPARE(g.block(-7, 8, 8), 0);
    }

    void paletteIndexBeyondPaletteIsSkipped()
    {
        Grid g(-2000);
        g.put(8, 8, 8, Grid::withLight(0x8F));
        ChunkInternal::Section& s = g.grid[4]->sections[0];
        s.lowIndex[3 * 256 + 3 * 16 + 3] = 200; // no such entry
        s.highIndex.reset(new quint8[ChunkInternal::kSectionBlocks]());
        s.highIndex[4 * 256 + 4 * 16 + 4] = 7; // index 256 * 7 + 0: beyond too
        Relight::relight(g.centre());
        QCOMPARE(Relight::lightByteAt(g.centre(), 3, 3, 3), quint8(0));
        QCOMPARE(Relight::lightByteAt(g.centre(), 4, 4, 4), quint8(0));
        QCOMPARE(g.block(8, 8, 8), 15);
    }

    void missingNeighboursStayMissing()
    {
        Grid g(-2000);
        g.drop(1); // dx -1, dz 0
        g.put(1, 8, 8, Grid::withLight(0x8F));
        Relight::relight(g.centre());
        QCOMPARE(g.block(0, 8, 8), 14);
        QCOMPARE(g.block(-1, 8, 8), 0);
        QVERIFY(!Relight::setLight(g.centre(), -1, 8, 8, 5, false));
        QVERIFY(!Relight::setLight(g.centre(), 32, 8, 8, 5, false)); // beyond the grid
        QCOMPARE(g.block(15, 8, 8), 1); // the other side still lit
    }

    void skyLightFromColumnHeights()
    {
        // Every column opens at 70 except (15, 8) of the centre at 62, next
        // to the chunk at dx +1. topY 70 lies in section 4 (64-79).
        Grid g(70, 70);
        g.grid[4]->skyHeights[15 * 16 + 8] = 62;
        Relight::relight(g.centre());
        for (int y = 62; y <= 70; ++y)
            QCOMPARE(g.sky(15, 8, y), 15);
        QCOMPARE(g.sky(15, 8, 61), 14); // spread down from y 62
        // Sideways into the taller columns, across the border as well.
        QCOMPARE(g.sky(14, 8, 65), 14);
        QCOMPARE(g.sky(16, 8, 65), 14);
        QCOMPARE(g.grid[7]->sections[4].skyLight[(65 & 15) * 256 + 0 * 16 + 8], quint8(14));
        // Full light without spreading up to the end of topY's section.
        QCOMPARE(g.sky(15, 8, 79), 15);
        QCOMPARE(g.sky(3, 3, 79), 15);
        // Above it only what climbed up from the flood of lower columns.
        QVERIFY(g.sky(3, 3, 80) < 15);
        QVERIFY(g.sky(15, 8, 80) < 15);
        // An ordinary column: 15 from its height up, fading below.
        QCOMPARE(g.sky(3, 3, 70), 15);
        QCOMPARE(g.sky(3, 3, 69), 14);
        QCOMPARE(g.sky(3, 3, 56), 1);
        QCOMPARE(g.sky(3, 3, 55), 0);
    }

    void skyLightStopsAtOpaqueBlocks()
    {
        Grid g(70, 70);
        g.put(3, 3, 69, Grid::withLight(63));
        Relight::relight(g.centre());
        QCOMPARE(g.sky(3, 3, 69), 0);
        QCOMPARE(g.sky(3, 3, 70), 15);
    }

    void setLightLayout()
    {
        Grid g;
        ChunkInternal* c = g.centre();
        QVERIFY(Relight::setLight(c, 1, 2, 3, 9, true));
        QVERIFY(c->sections[0].skyLight);
        QCOMPARE(c->sections[0].skyLight[3 * 256 + 1 * 16 + 2], quint8(9));
        QCOMPARE(c->sections[0].skyLight[786], quint8(9));
        QVERIFY(!c->sections[0].blockLight);
        QVERIFY(!Relight::setLight(c, 1, 2, 3, 9, true)); // not raised
        QVERIFY(!Relight::setLight(c, 1, 2, 3, 4, true));
        QVERIFY(Relight::setLight(c, 1, 2, 3, 40, true)); // clamped
        QCOMPARE(c->sections[0].skyLight[786], quint8(15));
        // Negative heights go to record 255; neighbour columns to the neighbour.
        QVERIFY(Relight::setLight(c, 1, 2, -13, 7, false));
        QCOMPARE(c->sections[255].blockLight[3 * 256 + 1 * 16 + 2], quint8(7));
        QVERIFY(Relight::setLight(c, -15, 18, 0, 6, false));
        QCOMPARE(g.grid[2]->sections[0].blockLight[0 * 256 + 1 * 16 + 2], quint8(6));
    }

    void gatherNeighbourhood()
    {
        Grid g;
        // Distinct tags per position: (x + 1) * 10000 + (z + 1) * 100 + (y + 1).
        auto tagsOf = [](int x, int z, int y) { return InternalBlock((x + 1) * 10000 + (z + 1) * 100 + (y + 1)); };
        for (int x = -1; x <= 1; ++x)
            for (int z = 14; z <= 16; ++z)
                for (int y = -1; y <= 1; ++y)
                    g.put(x, z, y, tagsOf(x, z, y));
        InternalBlock out[27];
        memset(out, 0xAB, sizeof(out));
        Relight::gatherNeighbourhood(g.centre(), out, 0, 15, 0);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                for (int dy = -1; dy <= 1; ++dy)
                    QCOMPARE(out[(dx + 1) * 9 + (dz + 1) * 3 + (dy + 1)], tagsOf(dx, 15 + dz, dy));
        QCOMPARE(sizeof(out), size_t(216));

        // Only the positions asked for, across the chunk's edge too; the
        // rest zeroed.
        memset(out, 0xAB, sizeof(out));
        const quint32 asked = (1u << 13) | (1u << 14) | (1u << (2 * 9 + 2 * 3 + 0)) | (1u << (0 * 9 + 0 * 3 + 1));
        Relight::gatherNeighbourhood(g.centre(), out, 0, 15, 0, asked);
        for (int i = 0; i < 27; ++i) {
            const int dx = i / 9 - 1, dz = i / 3 % 3 - 1, dy = i % 3 - 1;
            QCOMPARE(out[i], (asked >> i) & 1 ? tagsOf(dx, 15 + dz, dy) : InternalBlock(0));
        }
        Relight::gatherNeighbourhood(g.centre(), out, 0, 15, 0, 0);
        for (InternalBlock b : out)
            QCOMPARE(b, InternalBlock(0));

        g.drop(0); // dx -1, dz -1
        g.drop(2); // dx -1, dz +1
        Relight::gatherNeighbourhood(g.centre(), out, 0, 15, 0);
        QCOMPARE(out[0 * 9 + 2 * 3 + 1], InternalBlock(0)); // (-1, 16): dropped chunk
        QCOMPARE(out[0 * 9 + 1 * 3 + 1], tagsOf(-1, 15, 0));

        // Outside the local range: zeroed, nothing gathered.
        Relight::gatherNeighbourhood(g.centre(), out, 16, 15, 0);
        for (InternalBlock b : out)
            QCOMPARE(b, InternalBlock(0));
        memset(out, 0xAB, sizeof(out));
        Relight::gatherNeighbourhood(g.centre(), out, 0, 15, 1024);
        for (InternalBlock b : out)
            QCOMPARE(b, InternalBlock(0));
        // At the floor of the range the layer below stays empty.
        g.put(5, 5, -1024, 77);
        g.put(5, 5, -1023, 78);
        Relight::gatherNeighbourhood(g.centre(), out, 5, 5, -1024);
        QCOMPARE(out[13], InternalBlock(77));
        QCOMPARE(out[14], InternalBlock(78));
        QCOMPARE(out[12], InternalBlock(0));
    }

    void compareNorthHeights()
    {
        Grid g;
        ChunkInternal* c = g.centre();
        c->mapHeights[3 * 16 + 4] = 60; // (3, 4); north of it (3, 3) holds 0
        c->mapHeights[3 * 16 + 5] = 60; // equal to the north
        c->mapHeights[3 * 16 + 6] = 50; // north (3, 5) higher
        c->mapHeights[5 * 16 + 0] = 10; // north lies in the neighbour at dz -1, z 15
        g.grid[3]->mapHeights[5 * 16 + 15] = 20;
        c->mapHeights[6 * 16 + 0] = 10;
        g.grid[3]->mapHeights[6 * 16 + 15] = 5;
        quint8 out[256];
        Relight::compareNorthHeights(c, out);
        QCOMPARE(out[3 * 16 + 4], quint8(2));
        QCOMPARE(out[3 * 16 + 5], quint8(0));
        QCOMPARE(out[3 * 16 + 6], quint8(1));
        QCOMPARE(out[3 * 16 + 7], quint8(1)); // 0 below 50
        QCOMPARE(out[5 * 16 + 0], quint8(1));
        QCOMPARE(out[6 * 16 + 0], quint8(2));
        g.drop(3);
        Relight::compareNorthHeights(c, out);
        QCOMPARE(out[5 * 16 + 0], quint8(0));
        QCOMPARE(out[3 * 16 + 6], quint8(1));
    }

    void fillHeights()
    {
        ChunkInternal c(0, 0, 0);
        Relight::fillHeights(&c, -64);
        QCOMPARE(c.topY, qint16(-64));
        QCOMPARE(c.skyHeights[0], qint16(-64));
        QCOMPARE(c.skyHeights[255], qint16(-64));
        QCOMPARE(c.mapHeights[17], qint16(-64));
    }
};

} // namespace tst_relight

VXL_TEST_MAIN(tst_relight::TestRelight)
#include "tst_relight.moc"
