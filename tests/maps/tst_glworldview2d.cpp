// The 2D world map page as the program runs it: the off-screen engine and
// the block renderers registered before a database loads, a small resource
// pack whose grass, netherrack and end stone blocks have flat colours, and
// the page's own renderer drawing a generated world. The dimension
// switcher's icons come from the database's icon generator, the tiles from
// the top-view renderer; a chunk is looked up and selected and the page is
// photographed (X server only: the engine needs one).

#include "../render/blockpackfixture.h"
#include "glmapfixture.h"

#include "chunk/chunkjavav2844.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "conversion/chunktaskload.h"
#include "conversion/conversionmetatypes.h"
#include "maps/chunkselectablesceneview2d.h"
#include "maps/worldview2d.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "render/renderingengine.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/correctingspinbox.h"
#include "widgets/namedswitcher.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_glworldview2d {

using namespace areatest;

namespace {

const QRgb kGrass = 0xFF3C9A2E;
const QRgb kNetherrack = 0xFF8A2F2F;
const QRgb kEndStone = 0xFFE0DC9A;

// Adds three flat-coloured full blocks to the fixture's pack and database.
bool addDimensionBlocks(const QString& work)
{
    using namespace blockpack;
    const QString mc = work + QStringLiteral("/APP/resource_packs/default/assets/minecraft/");
    const QJsonArray zero{0, 0, 0};
    const QJsonArray full{16, 16, 16};
    bool ok = true;
    const struct
    {
        const char* name;
        QRgb colour;
    } blocks[] = {{"grass_block", kGrass}, {"netherrack", kNetherrack}, {"end_stone", kEndStone}};
    QVector<Node> entries;
    for (const auto& b : blocks) {
        const QString name = QString::fromLatin1(b.name);
        ok &= vxltest::writeFile(mc + "textures/block/" + name + ".png", png(solid(b.colour)));
        ok &= vxltest::writeFile(mc + "blockstates/" + name + ".json", json(blockstate(name)));
        ok &= vxltest::writeFile(mc + "models/block/" + name + ".json",
                                 json(QJsonObject{{"elements", QJsonArray{box(zero, full, "block/" + name)}}}));
        entries.append(entry(b.name, b.name));
    }
    Node db = database();
    // data / blocks: the fixture's blocks and these three.
    Node& blocksNode = db.kids[0].kids[0];
    blocksNode.kids += entries;
    ok &= vxltest::writeFile(work + "/APP/database/database.nbt", encode(db));
    ResourcePackManager::instance()->loadResourcePacks();
    return ok;
}

// Grass chunks with stone ones in a checker, so that tiles differ.
QByteArray grassRecord(int cx, int cz)
{
    return glmap::columnRecord(cx, cz, ((cx + cz) & 1) != 0 ? "minecraft:stone" : "minecraft:grass_block");
}

using glmap::near;

} // namespace

class TestWorldView2DGl : public QObject
{
    Q_OBJECT

    std::unique_ptr<RenderingEngine> m_engine;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the off-screen engine needs an X server");
        const QString work = blockpack::install();
        QVERIFY(!work.isEmpty());
        QVERIFY(addDimensionBlocks(work));
        QVERIFY(glmap::startEngine(m_engine));
        BlockDatabase* db = BlockDatabase::instance();
        QVERIFY(db->iconGenerator);
        QVERIFY(db->iconGenerator->available());
    }

    void cleanupTestCase() { glmap::stopEngine(m_engine); }

    // The three switcher icons are the blocks' own renders, scaled to 32 px.
    void switcherIcons()
    {
        MemoryWorld world(0);
        WorldView2D page(&world, new ChunkSelectableSceneView2D(false));
        const QList<CustomButton*>& options = page.dimensionSwitcher->options();
        QCOMPARE(options.size(), 3);
        const QRgb expected[] = {kGrass, kNetherrack, kEndStone};
        for (int i = 0; i < 3; ++i) {
            const QImage icon = options.at(i)->pixmap().toImage();
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
            QCOMPARE(icon.size(), QSize(32, 32));
            // Somewhere on the block's faces its texture shows (shaded by the
            // face's light, so only a hue match is asked for).
            bool found = false;
            const QColor want(expected[i]);
            for (int y = 0; y < 32 && !found; ++y)
                for (int x = 0; x < 32 && !found; ++x) {
                    const QColor c = QColor::fromRgba(icon.pixel(x, y));
                    found = c.alpha() == 255 && c.saturation() > 40
                            && qAbs(c.hsvHue() - want.hsvHue()) <= 12;
                }
            QVERIFY2(found, qPrintable(QStringLiteral("icon %1 shows no pixel of its block").arg(i)));
        }
    }

    // The real renderer draws the generated world into the page; a chunk
    // looked up is selected and framed; the picture is saved.
    void renderedPage()
    {
        MemoryWorld world(0);
        for (int x = -6; x < 8; ++x)
            for (int z = -6; z < 8; ++z)
                world.files.insert(ChunkTaskLoad::recordPath(0, x, z, 0, false), grassRecord(x, z));
        auto* view = new ChunkSelectableSceneView2D(false);
        WorldView2D page(&world, view);
        QObject::connect(&page, &WorldView2D::lookupSubmitted, view, &ChunkSelectableSceneView2D::selectChunkAt);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        // Chunk (0, 0) is grass: its middle, once drawn, is the grass colour
        // (the top view of a full block at zoom 1: one pixel per block).
        auto sample = [&](int cx, int cz) {
            const QPoint p = view->mapFromScene(QRectF(cx * 16, cz * 16, 16, 16)).center().toPoint();
            return page.grab().toImage().pixel(view->mapTo(&page, p));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(near(sample(0, 0), kGrass), "the grass chunk was not drawn", 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!near(sample(1, 0), kGrass), 60000);

        page.slicerToggleButton->click();
        page.lookupCoordButton->click(); // Chunk mode
        page.lookupXSpinBox->spinBox->setValue(2);
        page.lookupZSpinBox->spinBox->setValue(2);
        page.locateButton->click();
        QCOMPARE(view->selection.size(), 1);
        QCOMPARE(view->selection.first().chunkX, 2);
        QCOMPARE(view->selection.first().chunkZ, 2);
        // The selected chunk's middle: the grass under the translucent
        // fill, once the renderer has drawn that chunk too (it may still be
        // on its way on a busy machine).
        const QRect r = view->mapFromScene(QRectF(32, 32, 16, 16)).toRect();
        const double a = 80.0 / 255.0;
        auto filledGrass = [&] {
            const QColor inside(page.grab().toImage().pixel(view->mapTo(&page, r.center())));
            return qAbs(inside.green() - (qGreen(kGrass) * (1 - a) + 255 * a)) <= 24;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(filledGrass(), "the selected grass chunk was not drawn", 60000);

        const QImage shot = page.grab().toImage();
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(dir + QStringLiteral("/maps_worldview2d_live.png")));
        }
        // The selected chunk's left edge: the black middle line with the
        // green frame on both sides.
        const QPoint left = view->mapTo(&page, QPoint(r.left(), r.center().y()));
        QCOMPARE(QColor(shot.pixel(left)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(left + QPoint(1, 0))), QColor(QStringLiteral("#1afb2f")));
        QVERIFY(page.slicerControlsWidget->isVisible());
    }
};

} // namespace tst_glworldview2d

VXL_TEST_MAIN(tst_glworldview2d::TestWorldView2DGl)
#include "tst_glworldview2d.moc"
