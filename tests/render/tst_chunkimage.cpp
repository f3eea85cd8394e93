#include "chunkcanvas.h"
#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkrenderable.h"
#include "conversion/blockdatabase.h"
#include "conversion/metapixmap.h"
#include "render/blocktoprendergenerator.h"
#include "render/chunkimage.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QtTest>

#include <QSet>

#include <memory>

// The top-down chunk image in colour mode (no OpenGL): map colours come
// from icons appended to the block database.
namespace {

// A block with a map colour of its own (an icon appended for it).
BlockState coloured(const QByteArray& name, const QColor& colour, quint8 tintKind = 0)
{
    MetaPixmap icon;
    icon.color = colour;
    icon.transparent = 0;
    BlockState state = BlockState::fromNameStates(name, "");
    state.mapColor = BlockDatabase::instance()->addIcon(icon);
    state.tintKind = tintKind;
    return state;
}

// Colours compared as ARGB values (QColor also compares how it was made).
QRgb pixel(const QPixmap& pixmap, int x, int y)
{
    return pixmap.toImage().pixel(x, y);
}

QRgb argb(const QColor& colour)
{
    return colour.rgba();
}

QColor darkened(QColor c, int times)
{
    for (int i = 0; i < times; ++i)
        c = c.darker(105);
    return c;
}

} // namespace

class TestChunkImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppSettings::instance()->setValue("paths/workingDir", vxltest::makeTempDir("work"));
        BlockDatabase::instance()->load(); // no file: an icon list holding the empty icon
        QCOMPARE(BlockDatabase::instance()->iconCount(), 1);
    }

    void sizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("side");
        QTest::newRow("1") << 1.0 << 16;
        QTest::newRow("1/2") << 0.5 << 32;
        QTest::newRow("1/4") << 0.25 << 64;
        QTest::newRow("1/32") << 1.0 / 32 << 256;
        QTest::newRow("1/64 clamps") << 1.0 / 64 << 256;
        QTest::newRow("2") << 2.0 << 2;
        QTest::newRow("1.5") << 1.5 << 1;
        QTest::newRow("3") << 3.0 << 1;
        QTest::newRow("64") << 64.0 << 1;
        QTest::newRow("zero taken as 1") << 0.0 << 16;
        QTest::newRow("nan taken as 1") << qQNaN() << 16;
    }
    void sizes()
    {
        QFETCH(double, scale);
        QFETCH(int, side);
        Canvas canvas;
        canvas.put(3, 3, 5, coloured("stone", Qt::gray));
        const QPixmap image = ChunkImage::render(canvas.chunk(), scale, -64, 319);
        QCOMPARE(image.size(), QSize(side, side));
    }

    void columnsAndPixels()
    {
        Canvas canvas;
        const BlockState grey = coloured("grey", QColor(90, 90, 90));
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z)
                canvas.put(x, z, 0, grey);
        }
        const QColor corner[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
        canvas.put(0, 0, 1, coloured("a", corner[0]));
        canvas.put(15, 0, 1, coloured("b", corner[1]));
        canvas.put(0, 15, 1, coloured("c", corner[2]));
        canvas.put(15, 15, 1, coloured("d", corner[3]));
        canvas.put(14, 0, 1, coloured("e", QColor(1, 2, 3)));

        const QPixmap two = ChunkImage::render(canvas.chunk(), 2.0, -64, 319);
        QCOMPARE(pixel(two, 0, 0), argb(corner[0]));
        QCOMPARE(pixel(two, 1, 0), argb(corner[1]));
        QCOMPARE(pixel(two, 0, 1), argb(corner[2]));
        QCOMPARE(pixel(two, 1, 1), argb(corner[3]));
        for (double scale : {1.5, 3.0}) {
            const QPixmap one = ChunkImage::render(canvas.chunk(), scale, -64, 319);
            QCOMPARE(one.size(), QSize(1, 1));
            QCOMPARE(pixel(one, 0, 0), argb(corner[0]));
        }
        // Two pixels per block: column (x, z) fills (2x .. 2x+1, 2z .. 2z+1).
        const QPixmap half = ChunkImage::render(canvas.chunk(), 0.5, -64, 319);
        QCOMPARE(pixel(half, 30, 0), argb(corner[1]));
        QCOMPARE(pixel(half, 31, 1), argb(corner[1]));
        QCOMPARE(pixel(half, 29, 1), argb(QColor(1, 2, 3)));
        QCOMPARE(pixel(half, 5, 7), argb(QColor(90, 90, 90)));
        // The slice: below y 1 only the grey floor shows.
        const QPixmap floor = ChunkImage::render(canvas.chunk(), 1.0, -64, 0);
        QCOMPARE(pixel(floor, 0, 0), argb(QColor(90, 90, 90)));
        QCOMPARE(pixel(floor, 15, 15), argb(QColor(90, 90, 90)));
    }

    void backgrounds_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<QString>("background");
        QTest::newRow("overworld") << 0 << "#252a31";
        QTest::newRow("nether") << 1 << "#3a1b1b";
        QTest::newRow("end") << 2 << "#231b29";
    }
    void backgrounds()
    {
        QFETCH(int, dimension);
        QFETCH(QString, background);
        for (double scale : {1.0, 2.0, 4.0, 1.0 / 32}) {
            Canvas canvas(dimension);
            // Every block above the slice.
            for (int x = 0; x < 16; ++x) {
                for (int z = 0; z < 16; ++z)
                    canvas.put(x, z, 100 + x, coloured("netherrack", QColor(120, 20, 20)));
            }
            const QImage image = ChunkImage::render(canvas.chunk(), scale, 0, 99).toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(image.pixelColor(x, y), QColor(background));
            }
        }
    }

    void water()
    {
        Canvas canvas;
        const QColor blue(40, 80, 200);
        const BlockState water = coloured("water", blue);
        const BlockState sand = coloured("sand", QColor(220, 210, 160));
        // Column (0, 0): the surface at y 15 of section 0 over 20 water blocks.
        for (int y = 15; y > -5; --y)
            canvas.put(0, 0, y, water);
        canvas.put(0, 0, -5, sand);
        // Column (1, 0): the surface at y 0 of section 1.
        for (int y = 16; y > -4; --y)
            canvas.put(1, 0, y, water);
        // Column (2, 0): a transparent waterlogged block (colour index 0: none).
        BlockState seagrass = BlockState::fromNameStates("seagrass", "");
        seagrass.mapColor = 0;
        seagrass.layers.append(new BlockState(BlockState::waterNameStates));
        canvas.put(2, 0, 10, seagrass);
        canvas.put(2, 0, 9, sand);
        // Column (3, 0): the same with this position's own water tint.
        canvas.put(3, 0, 10, seagrass);
        BiomeTints swamp;
        swamp.water = 0xff617b64;
        canvas.putTints(3, 0, 10, swamp);
        // Column (4, 0): a coloured waterlogged block shows its own colour
        // and goes on through the water below it.
        BlockState kelp = coloured("kelp", QColor(10, 150, 10));
        kelp.layers.append(new BlockState(BlockState::waterNameStates));
        canvas.put(4, 0, 12, kelp);
        canvas.put(4, 0, 11, water);
        canvas.put(4, 0, 10, water);
        canvas.put(4, 0, 9, sand);

        const QPixmap image = ChunkImage::render(canvas.chunk(), 1.0, -64, 319);
        QCOMPARE(pixel(image, 0, 0), argb(darkened(blue, 15)));
        QCOMPARE(pixel(image, 1, 0), argb(blue));
        const QColor glass("#f2f2f2");
        QCOMPARE(pixel(image, 2, 0), argb(BlockTopRenderGenerator::multiplyColor(glass, 0xff3f76e4)));
        QCOMPARE(pixel(image, 3, 0), argb(BlockTopRenderGenerator::multiplyColor(glass, 0xff617b64)));
        QCOMPARE(pixel(image, 4, 0), argb(darkened(QColor(10, 150, 10), 2)));
    }

    // A block without a picture (the game's textures missing, or no model)
    // still marks its column, in plain grey, where nothing under it has a
    // colour; a coloured block under it still wins, and water and an empty
    // column stay as they were.
    void blocksWithoutPicture()
    {
        const QColor grey(0x7d, 0x83, 0x8c);
        Canvas canvas;
        BlockState unknown = BlockState::fromNameStates("deepslate", "");
        unknown.mapColor = 0; // the empty icon
        BlockState uncomputed = BlockState::fromNameStates("tuff", "");
        uncomputed.mapColor = -1; // nothing drew it
        const BlockState water = coloured("water", QColor(40, 80, 200));
        const BlockState sand = coloured("sand", QColor(220, 210, 160));
        canvas.put(0, 0, 5, unknown);                                   // alone
        canvas.put(1, 0, 5, uncomputed);                                // alone
        canvas.put(2, 0, 6, unknown);                                   // over sand
        canvas.put(2, 0, 5, sand);
        canvas.put(3, 0, 6, water);                                     // under water
        canvas.put(3, 0, 5, unknown);
        for (int x = 0; x < 16; ++x) {
            for (int z = 1; z < 16; ++z)
                canvas.put(x, z, 0, unknown);
        }
        const QPixmap image = ChunkImage::render(canvas.chunk(), 0.5, -64, 319);
        QCOMPARE(pixel(image, 0, 0), argb(grey));
        QCOMPARE(pixel(image, 2, 0), argb(grey));
        QCOMPARE(pixel(image, 4, 0), argb(QColor(220, 210, 160)));
        QCOMPARE(pixel(image, 6, 0), argb(QColor(40, 80, 200)));
        QCOMPARE(pixel(image, 8, 0), argb(QColor("#252a31")));
        QCOMPARE(pixel(image, 20, 20), argb(grey));
        // Zoomed out (one pixel a chunk) and zoomed in (a picture a block).
        QCOMPARE(pixel(ChunkImage::render(canvas.chunk(), 3.0, -64, 319), 0, 0), argb(grey));
        const QPixmap near = ChunkImage::render(canvas.chunk(), 1.0 / 32, -64, 319);
        QCOMPARE(pixel(near, 8, 8), argb(grey));
        QCOMPARE(pixel(near, 8 * 16 + 8, 8), argb(QColor("#252a31")));
        QCOMPARE(pixel(near, 8, 5 * 16 + 8), argb(grey));
    }

    void reliefAndTints()
    {
        Canvas canvas;
        ChunkRenderable& chunk = canvas.chunk();
        const QColor stone(120, 120, 120);
        for (int c = 0; c < 16; ++c) {
            canvas.put(c, c, 20, coloured("stone", stone));
            chunk.heightMap[c * 16 + c] = 21;
        }
        chunk.shadeFlags[0] = 1;           // column (0, 0): darker
        chunk.shadeFlags[1 * 16 + 1] = 2;  // column (1, 1): lighter
        chunk.shadeFlags[2 * 16 + 2] = 1;
        chunk.heightMap[2 * 16 + 2] = 30;  // not the top block's height: not shaded
        // Column (3, 3): grass tinted by its biome.
        canvas.put(3, 3, 21, coloured("grass_block", QColor(200, 200, 200), 3));
        BiomeTints jungle;
        jungle.grass = 0xff59c93c;
        canvas.putTints(3, 3, 21, jungle);
        chunk.heightMap[3 * 16 + 3] = 22;

        const QPixmap one = ChunkImage::render(canvas.chunk(), 1.0, -64, 319);
        QCOMPARE(pixel(one, 0, 0), argb(stone.darker(140)));
        QCOMPARE(pixel(one, 1, 1), argb(stone.lighter(120)));
        QCOMPARE(pixel(one, 2, 2), argb(stone));
        QCOMPARE(pixel(one, 4, 4), argb(stone));
        QCOMPARE(pixel(one, 3, 3), argb(BlockTopRenderGenerator::multiplyColor(QColor(200, 200, 200), 0xff59c93c)));
        // One pixel per 15 columns: no relief shading.
        const QPixmap two = ChunkImage::render(canvas.chunk(), 2.0, -64, 319);
        QCOMPARE(pixel(two, 0, 0), argb(stone));
    }

    void tintsAt_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("inside");
        QTest::newRow("2031") << 2031 << false;
        QTest::newRow("-2033") << -2033 << false;
        QTest::newRow("2030") << 2030 << true;
        QTest::newRow("-2032") << -2032 << true;
        QTest::newRow("0") << 0 << true;
    }
    void tintsAt()
    {
        QFETCH(int, y);
        QFETCH(bool, inside);
        ChunkRenderable chunk(0, 0, 0);
        BiomeTints own;
        own.grass = 0xff010203;
        own.foliage = 0xff040506;
        own.water = 0xff070809;
        // The record this height falls on holds a tint of its own.
        ChunkRenderable::TintSection& section = chunk.tintSections[ChunkRenderable::sectionOf(y)];
        section.indices.reset(new quint16[ChunkRenderable::kSectionBlocks]());
        section.present = 1;
        section.palette = {BiomeTints(), own};
        section.indices[ChunkRenderable::tintIndex(17, 33, y)] = 1;

        quint16 index = 77;
        const BiomeTints got = chunk.tintsAt(17, 33, y, &index);
        if (inside) {
            QCOMPARE(index, quint16(1));
            QVERIFY(got == own);
        } else {
            QCOMPARE(index, quint16(77));
            QCOMPARE(got.grass, 0xff91bd59u);
            QCOMPARE(got.foliage, 0xff77ab2fu);
            QCOMPARE(got.water, 0xff3f76e4u);
        }
        // A height whose record has no tints: the defaults.
        ChunkRenderable bare(0, 0, 0);
        index = 77;
        QVERIFY(bare.tintsAt(1, 1, y, &index) == BiomeTints());
        QCOMPARE(index, quint16(77));
    }
};

VXL_TEST_MAIN(TestChunkImage)
#include "tst_chunkimage.moc"
