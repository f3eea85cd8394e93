// The pruner's map view offscreen at UI scale 1 and 2 over a small fake layer
// collection: snapping, drawing each kind of shape, dragging handles, the
// marching ants, what the overlay paints (pixel checks on grabbed images)
// and the half-plane clip it uses for split lines.

#include "maps/prunersceneview2d.h"
#include "gametexturespack.h"
#include "testsupport.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_prunersceneview2d {

namespace {

using Props = PrunerLayerProperties;

class FakeLayer : public AbstractPrunerLayer
{
public:
    explicit FakeLayer(const Props& p, bool selected = false) : props(p), selected(selected) {}
    Props::Type type() const override { return props.type; }
    bool isSelected() const override { return selected; }
    Props& properties() override { return props; }
    void updateControls() override { ++controlUpdates; }

    Props props;
    bool selected;
    int controlUpdates = 0;
};

class FakeLayers : public AbstractPrunerLayers
{
public:
    FakeLayer* add(const Props& p, bool selected = false)
    {
        owned.push_back(std::make_unique<FakeLayer>(p, selected));
        return owned.back().get();
    }
    QVector<AbstractPrunerLayer*> layerList() const override
    {
        QVector<AbstractPrunerLayer*> list;
        for (const auto& l : owned)
            list << l.get();
        return list;
    }
    bool isEmpty() const override { return owned.empty(); }
    bool isInverted() const override { return inverted; }
    AbstractPrunerLayer* selectedLayer() const override
    {
        for (const auto& l : owned)
            if (l->selected)
                return l.get();
        return nullptr;
    }
    void updateThumbnails() override { ++thumbnailUpdates; }

    std::vector<std::unique_ptr<FakeLayer>> owned;
    bool inverted = false;
    int thumbnailUpdates = 0;
};

Props record(Props::Type type, double x1, double y1, double x2, double y2, qint64 time = 0)
{
    Props p;
    p.type = type;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    p.time = time;
    return p;
}

// The widget point that shows the scene point `scene` (blocks): the inverse
// of SceneView2D::mapToScene.
QPointF widgetAt(const SceneView2D& view, QPointF scene)
{
    const double s = uiScale();
    const QPoint c = view.rect().center();
    const SceneView2D::View& v = view.currentView();
    return QPointF(((scene.x() - v.position.x()) / v.zoom + 1) * s + c.x(),
                   ((scene.y() - v.position.y()) / v.zoom + 1) * s + c.y());
}

// Sends a mouse event at the widget point that shows the scene point.
void mouse(SceneView2D& view, QEvent::Type type, QPointF scene, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF pos = widgetAt(view, scene);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove         ? Qt::MouseButtons(Qt::LeftButton)
                                                                      : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, view.mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, mods);
    QApplication::sendEvent(&view, &e);
}

void click(SceneView2D& view, QPointF scene)
{
    mouse(view, QEvent::MouseMove, scene);
    mouse(view, QEvent::MouseButtonPress, scene);
    mouse(view, QEvent::MouseButtonRelease, scene);
}

// The block centre of chunk (cx, cz).
QPointF chunkCentre(int cx, int cz)
{
    return QPointF(cx * 16 + 8, cz * 16 + 8);
}

// The grabbed pixel over the scene point, in device pixels of the grab.
QColor pixelAt(const SceneView2D& view, const QImage& image, QPointF scene)
{
    const QRectF r = view.mapFromScene(QRectF(scene, QSizeF(0, 0)));
    return image.pixelColor(int(r.x()), int(r.y()));
}

// Red of "#f10c0c" at about 0.35 (89 / 255) over the black background.
bool isMaskRed(const QColor& c)
{
    return qAbs(c.red() - 84) <= 3 && c.green() <= 6 && c.blue() <= 6;
}

bool isBlack(const QColor& c)
{
    return c.red() <= 2 && c.green() <= 2 && c.blue() <= 2;
}

void scaleRows()
{
    QTest::addColumn<float>("scale");
    QTest::newRow("uiScale 1") << 1.0f;
    QTest::newRow("uiScale 2") << 2.0f;
}

} // namespace

class TestPrunerSceneView2D : public QObject
{
    Q_OBJECT

private slots:
    // The pictures checked here are the map's own, without the line a map
    // without the game's textures shows.
    void initTestCase() { QVERIFY(mapstest::loadPackWithGameTextures()); }

    void init() { setUiScaleFactors(1.0f, 1.0f); }
    void cleanup() { setUiScaleFactors(1.0f, 1.0f); }

    void halfPlanePolygon_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<QPolygonF>("expected");
        const QRectF square(0, 0, 10, 10);
        QTest::newRow("wholly behind") << square << QLineF(20, 0, 21, 0) << QPolygonF();
        QTest::newRow("wholly ahead") << square << QLineF(-5, 0, -4, 0)
                                      << QPolygonF({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        QTest::newRow("cut through the middle") << square << QLineF(5, 0, 6, 0)
                                                << QPolygonF({{5, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}});
        QTest::newRow("reversed direction") << square << QLineF(5, 0, 4, 0)
                                            << QPolygonF({{0, 0}, {5, 0}, {5, 10}, {0, 10}, {0, 0}});
        // Touching the cut at one corner or along one edge only: those
        // points count as outside, so nothing is left.
        QTest::newRow("corner on the cut") << QRectF(-10, -10, 10, 10) << QLineF(0, 0, 1, 1) << QPolygonF();
        QTest::newRow("edge on the cut") << QRectF(-10, 0, 10, 10) << QLineF(0, 0, 1, 0) << QPolygonF();
    }
    void halfPlanePolygon()
    {
        QFETCH(QRectF, rect);
        QFETCH(QLineF, line);
        QFETCH(QPolygonF, expected);
        QCOMPARE(::halfPlanePolygon(rect, line), expected);
    }

    void snapping_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("s 1, snapped") << 1.0f << false << QPointF(-0.5, 1.5);
        QTest::newRow("s 2, snapped") << 2.0f << false << QPointF(-0.5, 1.5);
        QTest::newRow("s 1, Ctrl") << 1.0f << true << QPointF(-1 * 0.0625, 17 * 0.0625);
        QTest::newRow("s 2, Ctrl") << 2.0f << true << QPointF(-1 * 0.0625, 17 * 0.0625);
    }
    // A press at the scene point (-1, 17) starts a box at the centre of its
    // chunk, or exactly there with Ctrl.
    void snapping()
    {
        QFETCH(float, scale);
        QFETCH(bool, ctrl);
        QFETCH(QPointF, expected);
        setUiScaleFactors(1.0f, scale);
        QCOMPARE(PrunerSceneView2D::chunkPoint(QPointF(-1, 17), ctrl), expected);
        FakeLayers layers;
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        view.setMode(Props::BOX);
        mouse(view, QEvent::MouseButtonPress, QPointF(-1, 17), Qt::LeftButton,
              ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QVERIFY(view.isDrawing());
        QCOMPARE(QPointF(view.newShapeProperties().x1, view.newShapeProperties().y1), expected);
        QCOMPARE(QPointF(view.newShapeProperties().x2, view.newShapeProperties().y2), expected);
    }

    void drawBox_data() { scaleRows(); }
    // Dragged left and up, a new box still ends with a at its minimum
    // corner; every step refreshes the selected layer's fields.
    void drawBox()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        FakeLayers layers;
        FakeLayer* selected = layers.add(record(Props::TIME, 0, 0, 0, 0, 10), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QSignalSpy spy(&view, &PrunerSceneView2D::createLayerRequested);
        view.setMode(Props::BOX);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(2, 2));
        QCOMPARE(view.activeHandle(), 1);
        mouse(view, QEvent::MouseMove, chunkCentre(0, 1));
        mouse(view, QEvent::MouseMove, chunkCentre(-2, -3));
        QCOMPARE(selected->controlUpdates, 2);
        QCOMPARE(view.activeHandle(), 0);
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(-2, -3));
        QVERIFY(!view.isDrawing());
        QCOMPARE(view.activeHandle(), -1);
        QCOMPARE(spy.size(), 1);
        const Props p = spy.at(0).at(0).value<Props>();
        QCOMPARE(p.type, Props::BOX);
        QCOMPARE(QRectF(QPointF(p.x1, p.y1), QPointF(p.x2, p.y2)), QRectF(QPointF(-1.5, -2.5), QPointF(2.5, 2.5)));
        // The view pans no map while drawing.
        QCOMPARE(view.currentView().position, QPointF(0, 0));
    }

    // Handle 0 dragged across b takes b's role (handle 3) and goes on moving
    // the same visual corner; the release lets go of it.
    void boxHandleSwap()
    {
        FakeLayers layers;
        FakeLayer* box = layers.add(record(Props::BOX, 0.5, 0.5, 2.5, 2.5), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        QCOMPARE(view.activeHandle(), 0);
        mouse(view, QEvent::MouseMove, chunkCentre(4, 0));
        QCOMPARE(view.activeHandle(), 3);
        QCOMPARE(box->props.x1, 2.5);
        QCOMPARE(box->props.x2, 4.5);
        QCOMPARE(box->props.y1, 0.5);
        QCOMPARE(box->props.y2, 2.5);
        mouse(view, QEvent::MouseMove, chunkCentre(5, 4));
        QCOMPARE(view.activeHandle(), 1);
        QCOMPARE(QRectF(QPointF(box->props.x1, box->props.y1), QPointF(box->props.x2, box->props.y2)),
                 QRectF(QPointF(2.5, 2.5), QPointF(5.5, 4.5)));
        QCOMPARE(box->controlUpdates, 2);
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(5, 4));
        QCOMPARE(view.activeHandle(), -1);
        QCOMPARE(layers.thumbnailUpdates, 0);
        QCOMPARE(view.currentView().position, QPointF(0, 0));
    }

    void handles_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<Props>("layer");
        QTest::addColumn<QPointF>("press"); // chunk units
        QTest::addColumn<int>("handle");
        const Props box = record(Props::BOX, 0.5, 0.5, 3.5, 2.5);
        QTest::newRow("box a") << 1.0f << box << QPointF(0.5, 0.5) << 0;
        QTest::newRow("box b") << 1.0f << box << QPointF(3.5, 2.5) << 1;
        QTest::newRow("box (a.x, b.y)") << 1.0f << box << QPointF(0.5, 2.5) << 2;
        QTest::newRow("box (b.x, a.y)") << 1.0f << box << QPointF(3.5, 0.5) << 3;
        QTest::newRow("box inside, no handle") << 1.0f << box << QPointF(2, 1.5) << -1;
        QTest::newRow("tiny box grabs a") << 1.0f << record(Props::BOX, 0.5, 0.5, 0.6, 0.6) << QPointF(0.55, 0.55)
                                          << 0;
        QTest::newRow("tolerance s 1 misses") << 1.0f << box << QPointF(0.5 + 0.7, 0.5) << -1;
        QTest::newRow("tolerance s 2 hits") << 2.0f << box << QPointF(0.5 + 0.7, 0.5) << 0;
        QTest::newRow("circle b before a") << 1.0f << record(Props::CIRCLE, 0.5, 0.5, 0.6, 0.5)
                                           << QPointF(0.55, 0.5) << 1;
        QTest::newRow("circle a") << 1.0f << record(Props::CIRCLE, 0.5, 0.5, 3.5, 0.5) << QPointF(0.6, 0.5) << 0;
        QTest::newRow("split b before a") << 1.0f << record(Props::SPLIT, 0.5, 0.5, 0.5, 0.4)
                                          << QPointF(0.5, 0.45) << 1;
        Props poly = record(Props::POLYGON, 0, 0, 0, 0);
        poly.polygon = QPolygonF({{0.5, 0.5}, {1.0, 0.5}, {1.0, 3.0}, {0.5, 0.5}});
        QTest::newRow("polygon tie to the earlier") << 1.0f << poly << QPointF(0.75, 0.5) << 0;
        QTest::newRow("polygon nearest") << 1.0f << poly << QPointF(0.9, 0.5) << 1;
        QTest::newRow("time layer has none") << 1.0f << record(Props::TIME, 0.5, 0.5, 0, 0) << QPointF(0.5, 0.5)
                                             << -1;
    }
    // A press within zoom × 0.5 × uiScale chunks of a handle of the selected
    // layer grabs it, tested in each kind's order.
    void handles()
    {
        QFETCH(float, scale);
        QFETCH(Props, layer);
        QFETCH(QPointF, press);
        QFETCH(int, handle);
        setUiScaleFactors(1.0f, scale);
        FakeLayers layers;
        layers.add(layer, true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        mouse(view, QEvent::MouseButtonPress, press * 16);
        QCOMPARE(view.activeHandle(), handle);
    }

    // Handle 0 of a circle moves the whole circle; handle 1 the rim point.
    void circleMove()
    {
        FakeLayers layers;
        FakeLayer* circle = layers.add(record(Props::CIRCLE, 0.5, 0.5, 2.5, 0.5), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        QCOMPARE(view.activeHandle(), 0);
        mouse(view, QEvent::MouseMove, chunkCentre(2, 2));
        QCOMPARE(QLineF(circle->props.x1, circle->props.y1, circle->props.x2, circle->props.y2),
                 QLineF(2.5, 2.5, 4.5, 2.5));
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(2, 2));
        mouse(view, QEvent::MouseButtonPress, chunkCentre(4, 2));
        QCOMPARE(view.activeHandle(), 1);
        mouse(view, QEvent::MouseMove, chunkCentre(4, 4));
        QCOMPARE(QLineF(circle->props.x1, circle->props.y1, circle->props.x2, circle->props.y2),
                 QLineF(2.5, 2.5, 4.5, 4.5));
    }

    // A new split points straight up; its end dragged within one chunk of
    // its start goes back there.
    void drawSplit()
    {
        FakeLayers layers;
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QSignalSpy spy(&view, &PrunerSceneView2D::createLayerRequested);
        view.setMode(Props::SPLIT);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        QCOMPARE(QPointF(view.newShapeProperties().x2, view.newShapeProperties().y2), QPointF(0.5, -0.5));
        mouse(view, QEvent::MouseMove, chunkCentre(3, 0));
        QCOMPARE(QPointF(view.newShapeProperties().x2, view.newShapeProperties().y2), QPointF(3.5, 0.5));
        mouse(view, QEvent::MouseMove, QPointF(16, 8), Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(QPointF(view.newShapeProperties().x2, view.newShapeProperties().y2), QPointF(0.5, -0.5));
        mouse(view, QEvent::MouseMove, chunkCentre(1, 0));
        QCOMPARE(QPointF(view.newShapeProperties().x2, view.newShapeProperties().y2), QPointF(1.5, 0.5));
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(1, 0));
        QCOMPARE(spy.size(), 1);
        const Props p = spy.at(0).at(0).value<Props>();
        QCOMPARE(QLineF(p.x1, p.y1, p.x2, p.y2), QLineF(0.5, 0.5, 1.5, 0.5));
    }

    void drawPolygon_data()
    {
        QTest::addColumn<int>("vertices");
        QTest::addColumn<bool>("rightPress");
        QTest::newRow("2 vertices, closed by a click") << 2 << false;
        QTest::newRow("3 vertices, closed by a click") << 3 << false;
        QTest::newRow("2 vertices, right press") << 2 << true;
        QTest::newRow("3 vertices, right press") << 3 << true;
    }
    // Clicks add vertices; a click near the first vertex or a right press
    // finishes: with fewer than 3 vertices nothing is emitted, else the
    // polygon comes closed.
    void drawPolygon()
    {
        QFETCH(int, vertices);
        QFETCH(bool, rightPress);
        FakeLayers layers;
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QSignalSpy spy(&view, &PrunerSceneView2D::createLayerRequested);
        view.setMode(Props::POLYGON);
        const QVector<QPointF> chunks = {chunkCentre(0, 0), chunkCentre(3, 0), chunkCentre(3, 3)};
        for (int i = 0; i < vertices; ++i)
            click(view, chunks[i]);
        QVERIFY(view.isDrawing());
        QCOMPARE(view.activeHandle(), vertices);
        QCOMPARE(view.newShapeProperties().polygon.size(), vertices + 1);
        if (rightPress) {
            mouse(view, QEvent::MouseMove, chunkCentre(-2, 2));
            mouse(view, QEvent::MouseButtonPress, chunkCentre(-2, 2), Qt::RightButton);
            mouse(view, QEvent::MouseButtonRelease, chunkCentre(-2, 2), Qt::RightButton);
        } else {
            // Within zoom (1 chunk here) of the first vertex.
            click(view, chunkCentre(0, 0));
        }
        QVERIFY(!view.isDrawing());
        QCOMPARE(view.activeHandle(), -1);
        if (vertices < 3) {
            QCOMPARE(spy.size(), 0);
            return;
        }
        QCOMPARE(spy.size(), 1);
        const Props p = spy.at(0).at(0).value<Props>();
        QCOMPARE(p.type, Props::POLYGON);
        QCOMPARE(p.polygon, QPolygonF({{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 0.5}}));
    }

    // Dragging the first vertex of a closed polygon moves the last with it;
    // the release redraws the thumbnails.
    void polygonFirstVertex()
    {
        FakeLayers layers;
        Props poly = record(Props::POLYGON, 0, 0, 0, 0);
        poly.polygon = QPolygonF({{0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {0.5, 0.5}});
        FakeLayer* layer = layers.add(poly, true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        QCOMPARE(view.activeHandle(), 0);
        mouse(view, QEvent::MouseMove, chunkCentre(-1, 2));
        QCOMPARE(layer->props.polygon, QPolygonF({{-0.5, 2.5}, {3.5, 0.5}, {3.5, 3.5}, {-0.5, 2.5}}));
        QCOMPARE(layer->controlUpdates, 1);
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(-1, 2));
        QCOMPARE(layers.thumbnailUpdates, 1);
        QCOMPARE(view.activeHandle(), -1);
    }

    // setMode cancels a drawing: the release then emits nothing and a plain
    // move drags nothing.
    void setModeCancels()
    {
        FakeLayers layers;
        FakeLayer* box = layers.add(record(Props::BOX, 0.5, 0.5, 2.5, 2.5), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QSignalSpy spy(&view, &PrunerSceneView2D::createLayerRequested);
        view.setMode(Props::BOX);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(1, 1));
        QVERIFY(view.isDrawing());
        view.setMode(Props::CIRCLE);
        QVERIFY(!view.isDrawing());
        QCOMPARE(view.mode(), int(Props::CIRCLE));
        QCOMPARE(view.activeHandle(), -1);
        mouse(view, QEvent::MouseMove, chunkCentre(5, 5));
        mouse(view, QEvent::MouseButtonRelease, chunkCentre(5, 5));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(box->props.x2, 2.5);
        QCOMPARE(box->controlUpdates, 0);
    }

    // The dash offset rises by one each 100 ms tick and wraps from 13 to 0,
    // only while a drawn kind is selected or a shape is being drawn.
    void marchingAnts()
    {
        FakeLayers layers;
        FakeLayer* time = layers.add(record(Props::TIME, 0, 0, 0, 0, 5), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QVERIFY(view.selectionBorderTimer()->isActive());
        QCOMPARE(view.selectionBorderTimer()->interval(), 100);
        view.selectionBorderOffsetTimer_handler();
        QCOMPARE(view.dashOffset(), 0); // a time layer has no outline
        time->selected = false;
        view.selectionBorderOffsetTimer_handler();
        QCOMPARE(view.dashOffset(), 0);
        layers.add(record(Props::SPLIT, 0, 0, 1, 1), true);
        for (int i = 1; i <= 13; ++i) {
            view.selectionBorderOffsetTimer_handler();
            QCOMPARE(view.dashOffset(), i);
        }
        view.selectionBorderOffsetTimer_handler();
        QCOMPARE(view.dashOffset(), 0);
        layers.owned.back()->selected = false;
        view.setMode(Props::BOX);
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        view.selectionBorderOffsetTimer_handler();
        QCOMPARE(view.dashOffset(), 1);
    }

    void paintChunkMask_data() { scaleRows(); }
    // Above one pixel per chunk, the area is a chunk mask at 0.35 with each
    // mask pixel over its own chunk; inverted, the outside is painted.
    void paintChunkMask()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        FakeLayers layers;
        layers.add(record(Props::BOX, 0.5, 0.5, 2.5, 1.5));
        PrunerSceneView2D view(&layers);
        view.resize(int(160 * scale), int(160 * scale));
        QImage image = view.grab().toImage();
        for (int cx = -2; cx <= 3; ++cx) {
            for (int cz = -2; cz <= 2; ++cz) {
                const bool inside = cx >= 0 && cx <= 2 && cz >= 0 && cz <= 1;
                const QColor c = pixelAt(view, image, chunkCentre(cx, cz));
                QVERIFY2(inside ? isMaskRed(c) : isBlack(c), qPrintable(QStringLiteral("chunk %1 %2").arg(cx).arg(cz)));
                // The chunk's corners belong to the same mask pixel.
                const QColor corner = pixelAt(view, image, QPointF(cx * 16 + 0.5, cz * 16 + 0.5));
                QCOMPARE(corner, c);
            }
        }
        layers.inverted = true;
        image = view.grab().toImage();
        QVERIFY(isBlack(pixelAt(view, image, chunkCentre(1, 1))));
        QVERIFY(isMaskRed(pixelAt(view, image, chunkCentre(3, 1))));
        QVERIFY(isMaskRed(pixelAt(view, image, chunkCentre(-4, -4))));
    }

    // When a chunk is no bigger than a pixel the union itself is filled at
    // 0.3.
    void paintUnion()
    {
        FakeLayers layers;
        layers.add(record(Props::BOX, 0, 0, 200, 200));
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        view.zoomTo(16.0, 79, 79);
        for (int i = 0; i < 40 && view.animationTimer()->isActive(); ++i)
            view.animationTick();
        QCOMPARE(view.currentView().zoom, 16.0);
        const QImage image = view.grab().toImage();
        const QColor inside = pixelAt(view, image, QPointF(400, 400));
        QVERIFY2(qAbs(inside.red() - 72) <= 2 && inside.green() <= 5, qPrintable(inside.name()));
        QVERIFY(isBlack(pixelAt(view, image, QPointF(-400, -400))));
    }

    void paintTime_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<bool>("inverted");
        // Chunks (0..4, 0) hold times 150, 100, 50, -1 (no tag) and nothing
        // delivered.
        QTest::addColumn<QVector<bool>>("painted");
        QTest::newRow("greater") << 0 << qint64(100) << false << QVector<bool>{true, false, false, false, false};
        QTest::newRow("equal") << 1 << qint64(100) << false << QVector<bool>{false, true, false, false, false};
        QTest::newRow("less") << 2 << qint64(100) << false << QVector<bool>{false, false, true, false, false};
        QTest::newRow("equal -1 matches no unknown time")
            << 1 << qint64(-1) << false << QVector<bool>{false, false, false, false, false};
        QTest::newRow("inverted keeps matches and unknown times")
            << 0 << qint64(100) << true << QVector<bool>{false, true, true, false, false};
    }
    // A time layer paints the delivered chunks whose time passes it; a chunk
    // whose time is unknown is never painted and, inverted, never cleared.
    void paintTime()
    {
        QFETCH(int, mode);
        QFETCH(qint64, threshold);
        QFETCH(bool, inverted);
        QFETCH(QVector<bool>, painted);
        FakeLayers layers;
        layers.inverted = inverted;
        layers.add(record(Props::TIME, mode, 0, 0, 0, threshold));
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        view.refactorScene(true);
        const TerrainItem& item = view.pendingItem();
        QCOMPARE(item.zoom, 1.0);
        const qint64 times[4] = {150, 100, 50, -1};
        for (int i = 0; i < 4; ++i)
            view.updateTerrainPixmap(i, 0, QPixmap(), times[i], item.uuid);
        const QImage image = view.grab().toImage();
        for (int i = 0; i < 5; ++i) {
            const QColor c = pixelAt(view, image, chunkCentre(i, 0));
            QVERIFY2(painted[i] ? isMaskRed(c) : isBlack(c), qPrintable(QStringLiteral("chunk %1: %2").arg(i).arg(c.name())));
        }
        if (inverted)
            QVERIFY(isBlack(pixelAt(view, image, chunkCentre(-2, -2)))); // not delivered
    }

    void paintHandles_data() { scaleRows(); }
    // The selected box shows white square handles of side 2 × int(6 s),
    // the grabbed one in blue.
    void paintHandles()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        FakeLayers layers;
        layers.add(record(Props::BOX, 0.5, 0.5, 3.5, 2.5), true);
        PrunerSceneView2D view(&layers);
        view.resize(int(160 * scale), int(160 * scale));
        const int n = int(6 * scale);
        QImage image = view.grab().toImage();
        const QRectF a = view.mapFromScene(QRectF(8, 8, 0, 0));
        const QRectF b = view.mapFromScene(QRectF(56, 40, 0, 0));
        QCOMPARE(image.pixelColor(a.topLeft().toPoint()), QColor(Qt::white));
        QCOMPARE(image.pixelColor(int(a.x()) - n + 2, int(a.y()) - n + 2), QColor(Qt::white));
        // The square ends at its black border.
        QVERIFY(image.pixelColor(int(a.x()) - n - 2, int(a.y())) != QColor(Qt::white));
        mouse(view, QEvent::MouseButtonPress, QPointF(56, 40));
        QCOMPARE(view.activeHandle(), 1);
        image = view.grab().toImage();
        QCOMPARE(image.pixelColor(b.topLeft().toPoint()), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(image.pixelColor(a.topLeft().toPoint()), QColor(Qt::white));
    }

    // The selected split shows its arrow from a to b; a split with two equal
    // points selects everything (inverted: nothing) and has no arrow.
    void paintSplit()
    {
        FakeLayers layers;
        FakeLayer* split = layers.add(record(Props::SPLIT, 0.5, 0.5, 0.5, -3.5), true);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QImage image = view.grab().toImage();
        const QColor shaft = pixelAt(view, image, QPointF(8, -24));
        QVERIFY2(shaft.red() > 200 && shaft.green() > 200 && shaft.blue() > 200, qPrintable(shaft.name()));
        // Behind the line nothing is selected.
        QVERIFY(isBlack(pixelAt(view, image, chunkCentre(3, 3))));

        split->props = record(Props::SPLIT, 0.5, 0.5, 0.5, 0.5);
        split->selected = false;
        image = view.grab().toImage();
        for (const QPointF& p : {chunkCentre(-4, -4), chunkCentre(3, 3), chunkCentre(0, 0)})
            QVERIFY(isMaskRed(pixelAt(view, image, p)));
        layers.inverted = true;
        image = view.grab().toImage();
        for (const QPointF& p : {chunkCentre(-4, -4), chunkCentre(3, 3), chunkCentre(0, 0)})
            QVERIFY(isBlack(pixelAt(view, image, p)));
    }

    // Records that are not numbers or lie far outside any world, and a view
    // of no size, paint without crashing: a NaN box paints nothing, a huge
    // one everything.
    void badInput()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        FakeLayers layers;
        FakeLayer* layer = layers.add(record(Props::BOX, nan, 0, 1, nan), true);
        Props poly = record(Props::POLYGON, 0, 0, 0, 0);
        poly.polygon = QPolygonF({{0, 0}, {nan, 1}, {1, 1}, {0, 0}});
        layers.add(poly);
        PrunerSceneView2D view(&layers);
        view.resize(160, 160);
        QImage image = view.grab().toImage();
        QVERIFY(isBlack(pixelAt(view, image, chunkCentre(0, 0))));
        layer->props = record(Props::BOX, -1e300, -1e300, 1e300, 1e300);
        layer->selected = false; // the hatch of the selection would cover the mask
        image = view.grab().toImage();
        QVERIFY(isMaskRed(pixelAt(view, image, chunkCentre(2, 2))));
        layer->selected = true; // outline and handles far outside the view
        view.grab();
        for (const Props& p : {record(Props::CIRCLE, 0, 0, 1e300, 0), record(Props::CIRCLE, 1e12, 0, 0, 0),
                               record(Props::SPLIT, 1e300, 1e300, -1e300, nan), record(Props::SPLIT, 0, 0, 1e-300, 0)}) {
            layer->props = p;
            view.grab();
        }
        mouse(view, QEvent::MouseButtonPress, chunkCentre(0, 0));
        mouse(view, QEvent::MouseMove, chunkCentre(1, 1));
        view.resize(0, 0);
        view.grab();
        view.selectionBorderOffsetTimer_handler();
    }

    // The map with a selected box being reshaped, a split and a polygon, as
    // a user sees it (X server only; saved into screenshots/).
    void screenshot()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("screenshots are taken under an X server");
        FakeLayers layers;
        layers.add(record(Props::BOX, 0.5, 0.5, 4.5, 3.5), true);
        layers.add(record(Props::SPLIT, -6.5, 0.5, -8.5, -2.5));
        Props poly = record(Props::POLYGON, 0, 0, 0, 0);
        poly.polygon = QPolygonF({{-3.5, 5.5}, {2.5, 6.5}, {-1.5, 9.5}, {-3.5, 5.5}});
        layers.add(poly);
        PrunerSceneView2D view(&layers);
        view.setBackgroundColor(QColor("#252a31"));
        view.resize(400, 320);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.centerOn(QPointF(0, 64));
        mouse(view, QEvent::MouseButtonPress, chunkCentre(4, 3));
        for (int i = 0; i < 5; ++i)
            view.selectionBorderOffsetTimer_handler();
        QTest::qWait(50);
        const QImage shot = view.grab().toImage();
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/maps_prunersceneview2d.png"));
        }
        QCOMPARE(pixelAt(view, shot, chunkCentre(4, 3)), QColor(QStringLiteral("#228bf6")));
        QCOMPARE(pixelAt(view, shot, chunkCentre(0, 0)), QColor(Qt::white));
        // The polygon's inside is a mask chunk over the background.
        const QColor inside = pixelAt(view, shot, chunkCentre(-1, 7));
        QVERIFY2(inside.red() > inside.green() + 40, qPrintable(inside.name()));
    }
};

} // namespace tst_prunersceneview2d

VXL_TEST_MAIN(tst_prunersceneview2d::TestPrunerSceneView2D)
#include "tst_prunersceneview2d.moc"
