/*
 * Tests that block icons, top views, map colours and texture-mode chunk images come out of a real
 * rendering engine with the expected pixels, and that each asks for the expected number of
 * renders. initTestCase installs the pack, starts the engine, attaches it to the block database,
 * registers the renderers and loads the database. cleanupTestCase undoes these steps in reverse.
 * m_renders counts every finished render, and each test reads it before and after its calls to get
 * how many renders those calls cost. The tests share the database's caches, so an icon rendered in
 * one test may already be cached in a later one.
 */
#include "blockpackfixture.h"
#include "chunkcanvas.h"
#include "chunk/blockstate.h"
#include "chunk/chunkrenderable.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "render/blockrendererfactories.h"
#include "render/blocktoprendergenerator.h"
#include "render/chunkimage.h"
#include "render/databaseicongenerator.h"
#include "render/renderingengine.h"
#include "render/resourcepack.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_glblockgenerators {

// Icons, top views and texture-mode chunk images on a real OpenGL context
// (xcb under Xvfb), drawn from the small pack of blockpackfixture.h.
namespace {

// Formats a colour as "(r, g, b, a)" so that failure messages show all four channels.
QString describe(QRgb c)
{
    return QString("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// True when every channel, alpha included, differs by at most tolerance. For example (253, 1, 0,
// 255) is near (255, 0, 0, 255) with tolerance 2, but (252, 0, 0, 255) is not.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Pixmaps with alpha come back premultiplied; compare straight colours.
QImage straight(const QPixmap& pixmap)
{
    // After this conversion, a texel with alpha 128 compares directly against its unpremultiplied
    // texture colour.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Water with tint kind 6. The tests expect BiomeTints() to tint this kind by 0x3f76e4.
BlockState waterState()
{
    BlockState water = BlockState::fromNameStates("water", "");
    water.tintKind = 6;
    return water;
}

} // namespace

class TestBlockGeneratorsGl : public QObject
{
    Q_OBJECT

    std::unique_ptr<RenderingEngine> m_engine;
    // Atomic because the engine's thread increments it while the test thread reads it.
    std::atomic<int> m_renders{0};

    // The single database shared by all the tests, which also carries the engine pointer and the
    // generators.
    BlockDatabase* db() const { return BlockDatabase::instance(); }
    // dynamic_cast gives null if the database holds some other kind of generator; initTestCase
    // checks for that.
    BlockTopRenderGenerator* tops() const { return dynamic_cast<BlockTopRenderGenerator*>(db()->topRenderGenerator); }
    DatabaseIconGenerator* icons() const { return dynamic_cast<DatabaseIconGenerator*>(db()->iconGenerator); }

private slots:
    void initTestCase()
    {
        // Fails at once if installing the pack returns an empty result.
        QVERIFY(!blockpack::install().isEmpty());
        // generatedItemIsCutFromTheAtlas depends on this scale: a 16-unit texture covers 32 atlas
        // pixels.
        QCOMPARE(ResourcePackManager::instance()->pack()->atlasScale, 2.0);
        // The engine starts at 32 x 32, the icon size checked below.
        m_engine.reset(new RenderingEngine(32, 32));
        // The local loop waits for initFinished, so the context is checked only after init has
        // run.
        QEventLoop loop;
        connect(m_engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(m_engine.get(), "init");
        loop.exec();
        QVERIFY(m_engine->hasContext());
        // Counted on the engine's thread as each render ends.
        connect(m_engine.get(), &RenderingEngine::renderFinished, m_engine.get(), [this] { ++m_renders; },
                Qt::DirectConnection);
        // The engine pointer and the renderer factories are set before load, and the generators
        // are looked up only after load.
        db()->renderingEngine = m_engine.get();
        registerBlockRenderers();
        db()->load();
        QVERIFY(icons());
        QVERIFY(tops());
        QVERIFY(icons()->available());
    }

    void cleanupTestCase()
    {
        // The generators go first: they release their scenes on the engine.
        BlockDatabase::setRendererFactories({}, {});
        db()->load();
        db()->renderingEngine = nullptr;
        m_engine.reset();
    }

    // A red half block with water as a second layer: one render draws both. Columns x < 8 are red,
    // and the rest is the water texel multiplied per channel by 0x3f, 0x76, 0xe4. For example, a
    // texel red of 200 gives 200 * 63 / 255 = 49.
    void waterloggedTopView()
    {
        BlockState half = BlockState::fromNameStates("red_half", "");
        half.layers.append(new BlockState(waterState()));
        const int before = m_renders;
        const QImage image = straight(tops()->generateTopRender(&half, 0, BiomeTints()));
        // Both layers come from a single render, not one per layer.
        QCOMPARE(m_renders - before, 1);
        QCOMPARE(image.size(), QSize(16, 16));
        const QImage texel(":/resource_packs/vxl_compatibility/assets/minecraft/textures/block/water_top.png");
        QCOMPARE(texel.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb got = image.pixel(x, y);
                QRgb expected = qRgba(255, 0, 0, 255);
                if (x >= 8) {
                    const QRgb t = texel.pixel(x, y);
                    expected = qRgba(qRed(t) * 0x3f / 255, qGreen(t) * 0x76 / 255, qBlue(t) * 0xe4 / 255, qAlpha(t));
                }
                // A tolerance of 3 absorbs rounding from the GPU blend and the unpremultiply.
                if (!near(got, expected, 3))
                    QFAIL(qPrintable(QString("pixel %1, %2 is %3, expected %4").arg(x).arg(y)
                                         .arg(describe(got), describe(expected))));
            }
        }
        // With tint kind 1 every layer is drawn untinted: the water texel itself.
        const QImage plain = straight(tops()->generateTopRender(&half, 1, BiomeTints()));
        // Pixel (12, 5) lies in the water half, so it shows the bare texel.
        QVERIFY(near(plain.pixel(12, 5), texel.pixel(12, 5), 3));
    }

    // Each of these lookups returns a null pixmap without reaching the engine, so the render count
    // must not move.
    void nothingToDrawAsksNoRender()
    {
        const int before = m_renders;
        const BlockState ghost = BlockState::fromNameStates("ghost", "");
        QVERIFY(tops()->generateTopRender(&ghost, 0, BiomeTints()).isNull());
        const BlockState missing = BlockState::fromNameStates("nofile", "");
        QVERIFY(tops()->generateTopRender(&missing, 0, BiomeTints()).isNull());
        QVERIFY(icons()->generateIcon(0, "blocks", "ghost", "", 255).isNull());
        QVERIFY(icons()->generateIcon(0, "blocks", "nofile", "", 255).isNull());
        QVERIFY(icons()->generateIcon(0, "blocks", "unknown", "", 255).isNull());
        QVERIFY(icons()->generateIcon(0, "entities", "red_block", "", 255).isNull());
        QCOMPARE(m_renders - before, 0);
    }

    void iconIndices()
    {
        int before = m_renders;
        // The first argument picks the table family: 0, 2, 3 and 4 give entries here, while 5 and
        // -1 give none.
        LookupTable::Entry* red = db()->iconIndex(0, "blocks", "red_block", "", -1, 255).get();
        QVERIFY(red);
        const int index = red->icon;
        // Index 0 is kept for "no icon" (see nofile below), so a rendered icon has a positive
        // index.
        QVERIFY(index > 0);
        QCOMPARE(m_renders - before, 1);
        const QImage icon = db()->icon(index).toImage();
        QCOMPARE(icon.size(), QSize(32, 32));
        // The up face covers pixel (16, 7) and is drawn unshaded; the corner lies outside the
        // block and stays transparent.
        QVERIFY2(near(icon.pixel(16, 7), qRgba(255, 0, 0, 255), 2), qPrintable(describe(icon.pixel(16, 7))));
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        // Cached: no second render.
        QCOMPARE(db()->iconIndex(0, "blocks", "red_block", "", -1, 255)->icon.load(), index);
        QCOMPARE(m_renders - before, 1);

        // The console editions share one family of tables.
        LookupTable::Entry* xbox = db()->iconIndex(2, "blocks", "red_block", "", -1, 255).get();
        QVERIFY(xbox);
        QVERIFY(xbox != red);
        QCOMPARE(db()->iconIndex(3, "blocks", "red_block", "", -1, 255).get(), xbox);
        QCOMPARE(db()->iconIndex(4, "blocks", "red_block", "", -1, 255).get(), xbox);
        QVERIFY(!db()->iconIndex(5, "blocks", "red_block", "", -1, 255));
        QVERIFY(!db()->iconIndex(-1, "blocks", "red_block", "", -1, 255));
        // The one extra render is family 2's icon; families 3 and 4 reuse that entry.
        QCOMPARE(m_renders - before, 2);

        // No blockstate file: icon 0, never asked for again.
        before = m_renders;
        // The icon count is remembered so the test can show that a failed lookup adds no icon.
        const int count = db()->iconCount();
        // The result, icon 0, is cached: the repeat lookup and the item without a model also cost
        // no render.
        QCOMPARE(db()->iconIndex(0, "blocks", "nofile", "", -1, 255)->icon.load(), 0);
        QCOMPARE(db()->iconIndex(0, "blocks", "nofile", "", -1, 255)->icon.load(), 0);
        QCOMPARE(db()->iconIndex(0, "items", "no_model", "", -1, 255)->icon.load(), 0);
        QCOMPARE(db()->iconCount(), count);
        QCOMPARE(m_renders - before, 0);
    }

    void generatedItemIsCutFromTheAtlas()
    {
        const int before = m_renders;
        // A generated item is copied out of the atlas instead of rendered, so the render count
        // stays at its earlier value.
        LookupTable::Entry* apple = db()->iconIndex(0, "items", "apple", "", -1, 255).get();
        QVERIFY(apple);
        QVERIFY(apple->icon > 0);
        QCOMPARE(m_renders - before, 0);
        const QImage sprite = db()->icon(apple->icon).toImage();
        // 16 atlas units at 2 pixels each, the 16-pixel texture doubled.
        QCOMPARE(sprite.size(), QSize(32, 32));
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Each texel becomes a 2 x 2 block. For example, pixel (5, 9) must equal
                // appleTexel(2, 4).
                if (sprite.pixel(x, y) != blockpack::appleTexel(x / 2, y / 2))
                    QFAIL(qPrintable(QString("pixel %1, %2 is %3").arg(x).arg(y).arg(describe(sprite.pixel(x, y)))));
            }
        }
    }

    void mapColourOfARenderOnlyBlock()
    {
        // The block table of render table set 0; conversion there assigns a map colour index.
        auto* render = static_cast<BlockConversionTable*>(db()->renderTables(0)->tables.at(0).value("blocks"));
        const BlockState blue = BlockState::fromNameStates("blue_block", "");
        const int before = m_renders;
        // The first conversion renders once to get the colour. The repeat on the next lines reuses
        // the index, so the count stays at 1.
        const BlockState* out = render->convert(blue, 255);
        QVERIFY(out);
        QVERIFY(out->mapColor > 0);
        QCOMPARE(render->convert(blue, 255)->mapColor, out->mapColor);
        QCOMPARE(m_renders - before, 1);
        const MetaPixmap colour = db()->icon(out->mapColor);
        // A map colour is a 16 x 16 icon whose colour field is the average. The test expects pure
        // blue and transparent == 0.
        QCOMPARE(colour.size(), QSize(16, 16));
        QCOMPARE(colour.color, QColor(0, 0, 255));
        QCOMPARE(colour.transparent, 0u);

        // A tinted block's colour is taken untinted: the map tints it by
        // each block's own biome. The water texture is grey.
        const BlockState* water = render->convert(BlockState::fromNameStates("water", ""), 255);
        QVERIFY(water);
        QCOMPARE(int(water->tintKind), 6);
        const QColor grey = db()->icon(water->mapColor).color;
        // Grey means the three channels lie within 2 of each other. blue > 100 rules out a dark or
        // empty result.
        QVERIFY2(qAbs(grey.red() - grey.blue()) <= 2 && qAbs(grey.green() - grey.blue()) <= 2 && grey.blue() > 100,
                 qPrintable(grey.name()));
    }

    void iconAskedForDuringARequest()
    {
        bool secondDone = false;
        QPixmap second;
        // The zero timer fires only when events are processed. If the first generateIcon processes
        // events while it waits, the second request starts inside the first, and both must still
        // finish correctly.
        QTimer::singleShot(0, this, [&] {
            second = icons()->generateIcon(0, "blocks", "blue_block", "", 255);
            secondDone = true;
        });
        const QPixmap first = icons()->generateIcon(0, "blocks", "red_block", "", 255);
        QCOMPARE(first.size(), QSize(32, 32));
        // QTRY_VERIFY keeps processing events until the second request has run.
        QTRY_VERIFY(secondDone);
        QCOMPARE(second.size(), QSize(32, 32));
        const QRgb up = second.toImage().pixel(16, 7);
        QVERIFY2(near(up, qRgba(0, 0, 255, 255), 2), qPrintable(describe(up)));
    }

    void requestFromTheEngineThread()
    {
        QPixmap icon;
        QPixmap top;
        const BlockState blue = BlockState::fromNameStates("blue_block", "");
        // BlockingQueuedConnection runs the lambda on the engine's thread and blocks the test
        // until it returns. So both generators must finish their work while called from that
        // thread.
        QMetaObject::invokeMethod(
            m_engine.get(),
            [&] {
                icon = icons()->generateIcon(0, "blocks", "red_block", "", 255);
                top = tops()->generateTopRender(&blue, 0, BiomeTints());
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(near(icon.toImage().pixel(16, 7), qRgba(255, 0, 0, 255), 2));
        QCOMPARE(top.size(), QSize(16, 16));
        // Pixel (3, 9) of the blue block's top view is pure blue.
        QCOMPARE(top.toImage().pixel(3, 9), qRgba(0, 0, 255, 255));
        // The generators' own scenes still work afterwards.
        QCOMPARE(tops()->generateTopRender(&blue, 0, BiomeTints()).toImage().pixel(0, 0), qRgba(0, 0, 255, 255));
    }

    void iconsAndTopViewsFromTwoThreads()
    {
        // Failures are counted, not asserted, because QVERIFY must not run off the test thread.
        std::atomic<int> badIcons{0};
        std::atomic<int> badTops{0};
        const int rounds = 500;
        // Icons and top views are requested concurrently, 500 times each, against the same engine.
        std::unique_ptr<QThread> iconThread(QThread::create([&] {
            for (int i = 0; i < rounds; ++i) {
                const QImage image = icons()->generateIcon(0, "blocks", "red_block", "", 255).toImage();
                if (image.size() != QSize(32, 32) || !near(image.pixel(16, 7), qRgba(255, 0, 0, 255), 2))
                    ++badIcons;
            }
        }));
        std::unique_ptr<QThread> topThread(QThread::create([&] {
            const BlockState blue = BlockState::fromNameStates("blue_block", "");
            for (int i = 0; i < rounds; ++i) {
                const QImage image = tops()->generateTopRender(&blue, 0, BiomeTints()).toImage();
                if (image.size() != QSize(16, 16) || image.pixel(8, 8) != qRgba(0, 0, 255, 255))
                    ++badTops;
            }
        }));
        iconThread->start();
        topThread->start();
        // wait returns false after 120 seconds, which catches a deadlock instead of hanging.
        QVERIFY(iconThread->wait(120000));
        QVERIFY(topThread->wait(120000));
        QCOMPARE(badIcons.load(), 0);
        QCOMPARE(badTops.load(), 0);
    }

    void textureModeSeesThroughWater()
    {
        // A section where every column has stone at y 0 and water from y 1 to 3.
        Canvas canvas;
        const BlockState stone = BlockState::fromNameStates("stone", "");
        const BlockState water = waterState();
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                canvas.put(x, z, 0, stone);
                for (int y = 1; y <= 3; ++y)
                    canvas.put(x, z, y, water);
            }
        }
        const int before = m_renders;
        // 16 x 16 columns at 16 pixels each give a 256 x 256 image.
        const QImage image = straight(ChunkImage::render(canvas.chunk(), 1.0 / 32, -64, 319));
        // The water surface, the water below it and the stone below that:
        // one render each for the whole section.
        QCOMPARE(m_renders - before, 3);
        QCOMPARE(image.size(), QSize(256, 256));

        // The water's own top view serves as the reference for the surface colour and its alpha.
        const QImage surface = straight(tops()->generateTopRender(&water, 6, BiomeTints()));
        QCOMPARE(surface.size(), QSize(16, 16));
        for (int column : {0, 7, 15}) {
            for (int i : {0, 5, 15}) {
                for (int j : {0, 9, 15}) {
                    const QRgb w = surface.pixel(i, j);
                    const double a = qAlpha(w) / 255.0;
                    // Stone (128 grey) darkened by black at opacity 0.3, under the water.
                    const double s = 128 * 0.7 * (1 - a);
                    const QRgb expected = qRgba(int(qRed(w) * a + s + 0.5), int(qGreen(w) * a + s + 0.5),
                                                int(qBlue(w) * a + s + 0.5), 255);
                    // Column c covers pixels c * 16 to c * 16 + 15 on both axes, so only the
                    // diagonal columns (0, 0), (7, 7) and (15, 15) are sampled.
                    const QRgb got = image.pixel(column * 16 + i, column * 16 + j);
                    if (!near(got, expected, 3))
                        QFAIL(qPrintable(QString("column %1 pixel %2, %3 is %4, expected %5").arg(column).arg(i).arg(j)
                                             .arg(describe(got), describe(expected))));
                }
            }
        }
    }
};

} // namespace tst_glblockgenerators

VXL_TEST_MAIN(tst_glblockgenerators::TestBlockGeneratorsGl)
#include "tst_glblockgenerators.moc"
