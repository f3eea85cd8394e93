// The 2D map widget and its rulers, offscreen at UI scale 1 and 2, with
// time driven by hand (the animation's ticks are called directly): zoom
// steps and their animation, clicks and drags, recomposition and the
// carry-over of tiles, tile delivery, the hover highlight, ruler ticks and
// labels. Under an X server it also takes a screenshot of the map with its
// rulers.

#include "maps/sceneview2d.h"
#include "maps/sceneviewruler.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QCursor>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>

#include <climits>
#include <cmath>
#include <cstring>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_sceneview2d {

namespace {

void sendMouse(QWidget* w, QEvent::Type type, const QPointF& pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void sendWheel(QWidget* w, int delta, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0)
        at = QPointF(w->width() / 2, w->height() / 2);
    QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Runs the zoom animation to its end by hand.
void finishAnimation(SceneView2D& view)
{
    for (int i = 0; i < 40 && view.animationTimer()->isActive(); ++i)
        view.animationTick();
}

QPixmap solid(const QColor& colour, int side = 16)
{
    QPixmap p(side, side);
    p.fill(colour);
    return p;
}

QRgb pixelOf(const QPixmap& p, int x, int y)
{
    return p.toImage().pixel(x, y);
}

qint64 timeAt(const TerrainItem& item, int index)
{
    return qFromLittleEndian<qint64>(item.inhabitedTimes.constData() + 8 * index);
}

// The uiScale rows shared by the view tests.
void scaleRows()
{
    QTest::addColumn<float>("scale");
    QTest::newRow("uiScale 1") << 1.0f;
    QTest::newRow("uiScale 2") << 2.0f;
}

} // namespace

class TestSceneView2D : public QObject
{
    Q_OBJECT

private slots:
    void init() { setUiScaleFactors(1.0f, 1.0f); }
    void cleanup() { setUiScaleFactors(1.0f, 1.0f); }

    void zoomLimits_data() { scaleRows(); }
    // The wheel halves or doubles the zoom between 1/32 and 64; steps beyond
    // the ends, and steps while the animation runs, do nothing.
    void zoomLimits()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        SceneView2D view;
        view.resize(200, 100);
        double expected = 1.0;
        for (int i = 0; i < 5; ++i) {
            sendWheel(&view, 120);
            expected *= 0.5;
            QCOMPARE(view.targetView().zoom, expected);
            sendWheel(&view, 120); // ignored while animating
            QCOMPARE(view.targetView().zoom, expected);
            finishAnimation(view);
        }
        QCOMPARE(view.currentView().zoom, 0.03125);
        sendWheel(&view, 120);
        QVERIFY(!view.animationTimer()->isActive());
        QCOMPARE(view.targetView().zoom, 0.03125);
        for (int i = 0; i < 11; ++i) {
            sendWheel(&view, -120);
            finishAnimation(view);
        }
        QCOMPARE(view.currentView().zoom, 64.0);
        sendWheel(&view, -120);
        QVERIFY(!view.animationTimer()->isActive());
        QCOMPARE(view.targetView().zoom, 64.0);
    }

    // A wheel step keeps the scene point under the cursor in place (snapped
    // to the new zoom's pixel grid).
    void wheelAnchor()
    {
        SceneView2D view;
        view.resize(200, 100); // centre (99, 49)
        sendWheel(&view, 120, QPointF(150, 50));
        QCOMPARE(view.targetView().zoom, 0.5);
        QCOMPARE(view.targetView().position, QPointF(25.5, 0.5));
        finishAnimation(view);
        sendWheel(&view, -120, QPointF(0, 0));
        QCOMPARE(view.targetView().zoom, 1.0);
        // Anchor (-99 * 0.5 + 25.5, -49 * 0.5 + 0.5) = (-24, -24); the view
        // moves half-way to it in the other direction.
        QCOMPARE(view.targetView().position, QPointF(25.5 + 49.5, 0.5 + 24.5));
    }

    // The animation ticks every 16 ms through linear blends and reaches the
    // target on the 17th tick, reporting every step.
    void animationTicks()
    {
        SceneView2D view;
        view.resize(100, 100);
        QSignalSpy spy(&view, &SceneView2D::viewUpdated);
        view.zoomTo(2.0, 49, 49);
        QVERIFY(view.animationTimer()->isActive());
        QCOMPARE(view.animationTimer()->interval(), 16);
        spy.clear();
        for (int i = 0; i < 16; ++i) {
            view.animationTick();
            QVERIFY(view.animationTimer()->isActive());
            QVERIFY(qFuzzyCompare(view.currentView().zoom, 1.0 + (2.0 - 1.0) * (i * 16 / 250.0)));
        }
        view.animationTick();
        QVERIFY(!view.animationTimer()->isActive());
        QCOMPARE(view.currentView().zoom, 2.0);
        QCOMPARE(spy.size(), 17);
        QCOMPARE(spy.last().at(1).toDouble(), 2.0);
    }

    void clickDistance_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("4 px, s 1") << 1.0f << 4 << true;
        QTest::newRow("5 px, s 1") << 1.0f << 5 << false;
        QTest::newRow("4 px, s 2") << 2.0f << 4 << true;
        QTest::newRow("5 px, s 2") << 2.0f << 5 << false;
    }
    // A left press and release less than 5 px apart is a click, reported in
    // scene coordinates.
    void clickDistance()
    {
        QFETCH(float, scale);
        QFETCH(int, dx);
        QFETCH(bool, clicks);
        setUiScaleFactors(1.0f, scale);
        SceneView2D view;
        view.resize(101, 101);
        QSignalSpy spy(&view, &SceneView2D::clicked);
        sendMouse(&view, QEvent::MouseButtonPress, QPointF(30, 40));
        sendMouse(&view, QEvent::MouseButtonRelease, QPointF(30 + dx, 40));
        QCOMPARE(spy.size(), clicks ? 1 : 0);
        if (clicks)
            QCOMPARE(spy.at(0).at(0).toPointF(), view.mapToScene(QPointF(30 + dx, 40)));
    }

    void dragThreshold_data() { scaleRows(); }
    // The move that first goes beyond 5 px does not pan; the next one does,
    // by the mouse's way in scene units.
    void dragThreshold()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        SceneView2D view;
        view.resize(200, 200);
        view.centerOn(QPointF(100, 100));
        sendMouse(&view, QEvent::MouseButtonPress, QPointF(50, 50));
        sendMouse(&view, QEvent::MouseMove, QPointF(56, 50));
        QCOMPARE(view.currentView().position, QPointF(100, 100));
        QVERIFY(view.panRefactorTimer()->isActive());
        sendMouse(&view, QEvent::MouseMove, QPointF(60, 50));
        QCOMPARE(view.currentView().position, QPointF(100 - 4.0 / scale, 100));
        QCOMPARE(view.targetView().position, view.currentView().position);
        sendMouse(&view, QEvent::MouseMove, QPointF(60, 58));
        QCOMPARE(view.currentView().position, QPointF(100 - 4.0 / scale, 100 - 8.0 / scale));
        QSignalSpy clicks(&view, &SceneView2D::clicked);
        sendMouse(&view, QEvent::MouseButtonRelease, QPointF(52, 51)); // back near the press: still a click
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!view.panRefactorTimer()->isActive());
    }

    void mapToScene_data() { scaleRows(); }
    // The inverse mapping uses QRect::center and subtracts one.
    void mapToScene()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        SceneView2D view;
        view.resize(101, 52); // centre (50, 25)
        view.centerOn(QPointF(1000, -500));
        const double s = scale;
        const QPointF p = view.mapToScene(QPointF(70, 5));
        QCOMPARE(p, QPointF((70 / s - 1 - 50 / s) + 1000, (5 / s - 1 - 25 / s) - 500));
    }

    // Tiles of another composition, or outside its grid, change nothing; a
    // delivered tile paints its square and records its state and time.
    void tileDelivery()
    {
        SceneView2D view;
        view.resize(64, 64);
        QSignalSpy refactored(&view, &SceneView2D::sceneRefactored);
        view.refactorScene(true);
        QCOMPARE(refactored.size(), 1);
        const TerrainItem item = view.pendingItem();
        QCOMPARE(refactored.at(0).at(0).value<TerrainItem>().uuid, item.uuid);
        QCOMPARE(item.rect, QRectF(-48, -48, 96, 96));
        const int rows = item.rows();
        QCOMPARE(item.columns() * rows, item.tileStates.size());
        QCOMPARE(item.inhabitedTimes, QByteArray(item.tileStates.size() * 8, char(0xFF)));
        const QImage before = item.pixmap.toImage();

        view.updateTerrainPixmap(-1, -1, solid(Qt::red), 5, QUuid::createUuid());
        view.updateTerrainPixmap(3, 0, solid(Qt::red), 5, item.uuid);  // right of the grid
        view.updateTerrainPixmap(-4, 0, solid(Qt::red), 5, item.uuid); // left of it
        view.updateTerrainPixmap(0, 3, solid(Qt::red), 5, item.uuid);  // below it
        QCOMPARE(view.pendingItem().pixmap.toImage(), before);
        QCOMPARE(view.pendingItem().tileStates, item.tileStates);
        QCOMPARE(view.pendingItem().inhabitedTimes, item.inhabitedTimes);

        view.updateTerrainPixmap(-1, 0, solid(Qt::red), 0x0102030405060708LL, item.uuid);
        const TerrainItem after = view.pendingItem();
        const int index = 2 * rows + 3; // chunk (-1, 0) is column 2, row 3 of an area from (-48, -48)
        QCOMPARE(quint8(after.tileStates.at(index)), quint8(0xFF));
        QCOMPARE(after.tileStates.count(char(0xFF)), 1);
        const QByteArray le = after.inhabitedTimes.mid(8 * index, 8);
        QCOMPARE(le, QByteArray::fromHex("0807060504030201"));
        QCOMPARE(pixelOf(after.pixmap, 32, 48), QColor(Qt::red).rgb());
        QCOMPARE(pixelOf(after.pixmap, 47, 63), QColor(Qt::red).rgb());
        QCOMPARE(qAlpha(pixelOf(after.pixmap, 48, 48)), 0);
    }

    // A visible area starting at a negative multiple of the tile size gets
    // one more column on that side (and a positive one does not).
    void negativeEdgeColumn()
    {
        SceneView2D view;
        view.resize(32, 32);
        view.centerOn(QPointF(-16, 48)); // left0 = -32, top0 = 32
        view.refactorScene(true);
        QCOMPARE(view.pendingItem().rect.x(), -48.0);
        QCOMPARE(view.pendingItem().rect.y(), 32.0);
        QCOMPARE(view.pendingItem().rect.width(), 64.0);
        QCOMPARE(view.pendingItem().rect.height(), 48.0);
    }

    // 0.5 -> 1.0 keeps the delivered tiles, their states and times (scaled
    // picture, old composition as background); 1.0 -> 2.0 darkens the old
    // picture into the background and asks for every tile again.
    void carryOver()
    {
        SceneView2D view;
        view.resize(64, 64);
        view.zoomTo(0.5, 31, 31);
        finishAnimation(view);
        const TerrainItem half = view.pendingItem();
        QCOMPARE(half.zoom, 0.5);
        view.updateTerrainPixmap(0, 0, solid(Qt::blue, 32), 42, half.uuid);
        const int halfIndex = int((0 - half.rect.x()) / 16) * half.rows() + int((0 - half.rect.y()) / 16);
        QCOMPARE(quint8(view.pendingItem().tileStates.at(halfIndex)), quint8(0xFF));

        view.zoomTo(1.0, 31, 31);
        finishAnimation(view);
        const TerrainItem one = view.pendingItem();
        QCOMPARE(one.zoom, 1.0);
        QVERIFY(one.uuid != half.uuid);
        const int oneIndex = int((0 - one.rect.x()) / 16) * one.rows() + int((0 - one.rect.y()) / 16);
        QCOMPARE(one.tileStates.count(char(0xFF)), 1);
        QCOMPARE(quint8(one.tileStates.at(oneIndex)), quint8(0xFF));
        QCOMPARE(timeAt(one, oneIndex), qint64(42));
        QCOMPARE(pixelOf(one.pixmap, int(-one.rect.x()) + 8, int(-one.rect.y()) + 8), QColor(Qt::blue).rgb());
        QCOMPARE(view.backgroundItem().zoom, 0.5);

        view.updateTerrainPixmap(1, 1, solid(Qt::white), 7, one.uuid);
        view.zoomTo(2.0, 31, 31);
        finishAnimation(view);
        const TerrainItem two = view.pendingItem();
        QCOMPARE(two.tileStates.count(char(0xFF)), 0);
        QCOMPARE(two.inhabitedTimes, QByteArray(two.tileStates.size() * 8, char(0xFF)));
        const TerrainItem& bg = view.backgroundItem();
        QCOMPARE(bg.zoom, 1.0);
        QCOMPARE(bg.rect, one.rect);
        const QColor darkened = QColor(pixelOf(bg.pixmap, int(16 - bg.rect.x()) + 8, int(16 - bg.rect.y()) + 8));
        QVERIFY(qAbs(darkened.red() - 178) <= 2 && qAbs(darkened.green() - 178) <= 2);
        QCOMPARE(darkened.alpha(), 255);
        QCOMPARE(qAlpha(pixelOf(bg.pixmap, int(-bg.rect.x()) + 40, int(-bg.rect.y()) + 40)), 0);
    }

    // The background goes when the owner clears it, but not during the
    // animation: then only once a later zoom finds a drag in progress.
    void clearBackgroundDuringAnimation()
    {
        SceneView2D view;
        view.resize(64, 64);
        view.refactorScene(true);
        view.updateTerrainPixmap(0, 0, solid(Qt::green), 1, view.pendingItem().uuid);
        view.zoomTo(2.0, 31, 31);
        QVERIFY(!view.backgroundItem().pixmap.isNull());
        view.clearBackgroundTerrainItem();
        QVERIFY(!view.backgroundItem().pixmap.isNull());
        finishAnimation(view);
        QVERIFY(!view.backgroundItem().pixmap.isNull());

        sendMouse(&view, QEvent::MouseButtonPress, QPointF(10, 10));
        sendMouse(&view, QEvent::MouseMove, QPointF(12, 10));
        QVERIFY(view.panRefactorTimer()->isActive());
        view.zoomTo(4.0, 31, 31);
        QVERIFY(view.backgroundItem().pixmap.isNull());
        QCOMPARE(view.backgroundItem().rect, QRectF(0, 0, 0, 0));
        QVERIFY(!view.panRefactorTimer()->isActive());

        // Outside the animation the clear is immediate.
        finishAnimation(view);
        view.refactorScene(true);
        QVERIFY(view.backgroundItem().rect.width() > 0);
        view.clearBackgroundTerrainItem();
        QCOMPARE(view.backgroundItem().rect.width(), 0.0);
    }

    // Hovering reports the scene position; leaving reports (0, 0), false.
    void hoverAndLeave()
    {
        SceneView2D view;
        view.resize(100, 100);
        QSignalSpy spy(&view, &SceneView2D::hoverUpdated);
        QCursor::setPos(view.mapToGlobal(QPoint(-50, -50)));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&view, &enter);
        sendMouse(&view, QEvent::MouseMove, QPointF(20, 30));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toPointF(), view.mapToScene(QPointF(20, 30)));
        QCOMPARE(spy.at(0).at(1).toBool(), true);
        QCOMPARE(spy.at(0).at(2).toPoint(), QPoint(20, 30));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).toPointF(), QPointF(0, 0));
        QCOMPARE(spy.at(1).at(1).toBool(), false);
        QCOMPARE(spy.at(1).at(2).toPoint(), QPoint(0, 0));
        QVERIFY(!view.isHovering());
    }

    // A view that appears under a resting pointer (a world just opened)
    // marks the chunk under the pointer at once, not one left from before;
    // after the pointer left, no square stays.
    void hoverSquareFollowsARestingPointer()
    {
        SceneView2D view;
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy spy(&view, &SceneView2D::hoverUpdated);
        const auto painted = [&view](QPointF at) {
            const QImage shot = view.grab().toImage();
            return QColor(shot.pixel(at.toPoint())) != view.backgroundColor();
        };
        const QPoint resting(220, 60);
        QCursor::setPos(view.mapToGlobal(resting));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&view, &enter);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toPointF(), view.mapToScene(QPointF(resting)));
        QVERIFY(view.isHovering());
        const QRectF square = view.mapFromScene(view.hoverChunkRect());
        QVERIFY(square.contains(resting));
        QVERIFY(painted(square.center()));
        // Nor is the scene's origin chunk, where a position never set lies.
        const QPointF origin = view.mapFromScene(QRectF(0, 0, 16, 16)).center();
        QVERIFY(!square.contains(origin));
        QVERIFY(!painted(origin));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!painted(square.center()));
        // An entry whose pointer lies elsewhere marks nothing until a move.
        QCursor::setPos(view.mapToGlobal(QPoint(-40, -40)));
        QApplication::sendEvent(&view, &enter);
        QVERIFY(!painted(square.center()));
        sendMouse(&view, QEvent::MouseMove, QPointF(40, 30));
        QVERIFY(painted(QPointF(40, 30)));
    }

    // Empty widgets: a 0 x 0 view composes one tile and paints; rulers of no
    // length paint too.
    void zeroSize()
    {
        SceneView2D view;
        view.resize(0, 0);
        view.show();
        view.resize(0, 0);
        view.refactorScene(true);
        QCOMPARE(view.pendingItem().tileStates.size(), 1);
        view.repaint();
        view.grab();
        SceneViewRuler h(true);
        SceneViewRuler v(false);
        h.resize(0, h.height());
        v.resize(v.width(), 0);
        h.show();
        v.show();
        h.setParams(QPointF(5, 5), 1.0);
        v.setParams(QPointF(5, 5), 1.0);
        h.repaint();
        v.repaint();
        QVERIFY(h.grab().width() == 0 || h.grab().isNull());
    }

    void labelStep_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("step");
        QTest::newRow("1") << 1.0f << 8;
        QTest::newRow("1/16") << 0.0625f << 1;
        QTest::newRow("1/32") << 0.03125f << 1;
        QTest::newRow("64") << 64.0f << 512;
    }
    void labelStep()
    {
        QFETCH(float, zoom);
        QFETCH(int, step);
        QCOMPARE(SceneViewRuler::rulerLabelStep(zoom), step);
    }

    void tickMode_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("mode");
        QTest::newRow("0.125") << 0.125 << 0;
        QTest::newRow("0.25") << 0.25 << 1;
        QTest::newRow("2.0") << 2.0 << 1;
        QTest::newRow("4") << 4.0 << 2;
    }
    void tickMode()
    {
        QFETCH(double, zoom);
        QFETCH(int, mode);
        SceneViewRuler ruler(true);
        ruler.setParams(QPointF(), zoom);
        QCOMPARE(ruler.tickMode(), mode);
    }

    void labelText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("128") << 128.0 << "128";
        QTest::newRow("-256") << -256.0 << "-256";
        QTest::newRow("2048") << 2048.0 << "2,048";
        QTest::newRow("seven digits") << 1234560.0 << "1.23456e+06";
    }
    void labelText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SceneViewRuler::labelText(value), text);
    }

    void rulerTicks_data() { scaleRows(); }
    // Tick 0 is green and full length, a plain chunk tick 14 px, a label
    // tick (every 128 blocks at zoom 1) full length with its label box, and
    // the hover marker goes after setHover(..., false).
    void rulerTicks()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        const double s = scale;
        SceneViewRuler ruler(true);
        ruler.resize(int(400 * s), ruler.height());
        QCOMPARE(ruler.height(), int(20 * s));
        ruler.setParams(QPointF(0, 0), 1.0);
        QImage image = ruler.grab().toImage();
        const int H = ruler.height();
        const auto at = [&](double v) { return int((v / 1.0 + 200) * s); };
        QCOMPARE(image.pixel(at(0), H - 1), QColor(Qt::green).rgb());
        QCOMPARE(image.pixel(at(0), H - int(20 * s)), QColor(Qt::green).rgb());
        QCOMPARE(image.pixel(at(16), H - int(14 * s)), QColor("#56616f").rgb());
        QVERIFY(image.pixel(at(16), H - int(14 * s) - 1) != QColor("#56616f").rgb());
        QCOMPARE(image.pixel(at(128), H - int(20 * s)), QColor("#56616f").rgb());
        // The label box of 128 starts 3 px to the right of its tick.
        QCOMPARE(image.pixel(int(3 * s + at(128)), 0), QColor("#242b32").rgb());
        QVERIFY(image.pixel(int(3 * s + at(64)), 0) != QColor("#242b32").rgb());

        ruler.setHover(QPointF(40, 0), true);
        image = ruler.grab().toImage();
        QCOMPARE(image.pixel(at(40), H - 1), QColor("#228bf6").rgb());
        ruler.setHover(QPointF(40, 0), false);
        image = ruler.grab().toImage();
        QVERIFY(image.pixel(at(40), H - 1) != QColor("#228bf6").rgb());

        SceneViewRuler vertical(false);
        vertical.resize(vertical.width(), int(300 * s));
        QCOMPARE(vertical.width(), int(20 * s));
        vertical.setParams(QPointF(0, 0), 1.0);
        image = vertical.grab().toImage();
        const int W = vertical.width();
        QCOMPARE(image.pixel(W - 1, int(150 * s)), QColor(Qt::green).rgb());
        QCOMPARE(image.pixel(W - int(20 * s), int(150 * s)), QColor(Qt::green).rgb());
    }

    void rangeEdge_data()
    {
        QTest::addColumn<double>("centre");
        QTest::addColumn<double>("zoom");
        QTest::newRow("last block, zoom 1") << 2147483647.0 << 1.0;
        QTest::newRow("first block, zoom 1") << -2147483648.0 << 1.0;
        QTest::newRow("last block, a tick per block") << 2147483647.0 << 0.125;
        QTest::newRow("past the last block, zoom 64") << 2147483647.0 + 5000.0 << 64.0;
    }
    // Near the edge of the coordinate range the ruler draws ticks and labels
    // only for coordinates that exist, each label on a multiple of its step,
    // and holds the hover marker at the edge; the map's hover highlight
    // stays on the edge chunk.
    void rangeEdge()
    {
        QFETCH(double, centre);
        QFETCH(double, zoom);
        SceneViewRuler ruler(true);
        ruler.resize(400, ruler.height());
        ruler.setParams(QPointF(centre, 0), zoom);
        const QVector<SceneViewRuler::Tick> ticks = ruler.ticks();
        QVERIFY(!ticks.isEmpty());
        const qint64 labelEvery = 16 * qint64(SceneViewRuler::rulerLabelStep(float(zoom)));
        for (const SceneViewRuler::Tick& tick : ticks) {
            QVERIFY2(tick.value >= double(INT_MIN) && tick.value <= double(INT_MAX), qPrintable(QString::number(tick.value, 'f', 0)));
            if (tick.label)
                QCOMPARE(qint64(tick.value) % labelEvery, qint64(0));
        }
        // No label box beyond either end of the range (labels sit right of
        // their ticks).
        const QImage image = ruler.grab().toImage();
        const double high = (double(INT_MAX) - centre) / zoom + 200;
        const double low = (double(INT_MIN) - centre) / zoom + 200;
        for (int x = 0; x < image.width(); ++x) {
            if (x > high + 2 || x < low - 1)
                QVERIFY2(image.pixel(x, 0) != QColor("#242b32").rgb(), qPrintable(QString::number(x)));
        }

        const bool upper = centre > 0;
        ruler.setHover(QPointF(upper ? centre + 100 * zoom : centre - 100 * zoom, 0), true);
        QCOMPARE(ruler.hoverPixel(), upper ? high : low);

        SceneView2D view;
        view.resize(400, 300);
        view.centerOn(QPointF(centre, centre));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&view, &enter);
        sendMouse(&view, QEvent::MouseMove, upper ? QPointF(390, 290) : QPointF(10, 10));
        QVERIFY(view.isHovering());
        const double corner = upper ? 2147483632.0 : double(INT_MIN);
        QCOMPARE(view.hoverChunkRect(), QRectF(corner, corner, 16, 16));
        view.grab(); // paints the highlight
    }

    void texturesHint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("wide map") << 1000 << true;
        QTest::newRow("narrow map") << 320 << false;
    }
    // Without the game's textures the map says so in a line at its foot,
    // wrapped on a narrow map and inside it; a pack with a texture of the
    // game's folder takes the line away.
    void texturesHint()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        const QString work = vxltest::makeTempDir(QStringLiteral("work"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work);
        ResourcePackManager::instance()->loadResourcePacks(); // the built-in pack only
        QVERIFY(!ResourcePackManager::instance()->hasGameTextures());

        SceneView2D view;
        view.setBackgroundColor(QColor("#1d2128"));
        view.resize(width, 300);
        QVERIFY(view.showsTexturesHint());
        const QRect box = view.texturesHintRect();
        QVERIFY(view.rect().contains(box));
        QVERIFY(box.bottom() > 250);
        const int line = QFontMetrics(scaledFont(QStringLiteral("Lato"), 9)).height();
        QCOMPARE(box.height() < 2 * line, oneLine);
        QVERIFY(SceneView2D::texturesHint().startsWith("The game's textures are not installed"));
        const QImage with = view.grab().toImage();
        QVERIFY(with.pixel(box.center().x(), box.top() + 2) != QColor("#1d2128").rgb());

        const QString texture = work + "/APP/resource_packs/default/assets/minecraft/textures/block/stone.png";
        QImage stone(16, 16, QImage::Format_ARGB32);
        stone.fill(Qt::gray);
        QDir().mkpath(QFileInfo(texture).path());
        QVERIFY(stone.save(texture));
        ResourcePackManager::instance()->loadResourcePacks();
        QVERIFY(ResourcePackManager::instance()->hasGameTextures());
        QVERIFY(!view.showsTexturesHint());
        QVERIFY(view.texturesHintRect().isEmpty());
        const QImage without = view.grab().toImage();
        QCOMPARE(without.pixel(box.center().x(), box.top() + 2), QColor("#1d2128").rgb());

        QVERIFY(QFile::remove(texture));
        ResourcePackManager::instance()->loadResourcePacks();
        QVERIFY(view.showsTexturesHint());
    }

    // The map at zoom 1 with both rulers, a tile per chunk in its own colour
    // and the chunk under the cursor highlighted (X server only).
    void screenshot()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("screenshots are taken under an X server");
        QWidget window;
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        auto* top = new SceneViewRuler(true);
        auto* left = new SceneViewRuler(false);
        auto* view = new SceneView2D();
        grid->addWidget(top, 0, 1);
        grid->addWidget(left, 1, 0);
        grid->addWidget(view, 1, 1);
        connect(view, &SceneView2D::viewUpdated, top, &SceneViewRuler::setParams);
        connect(view, &SceneView2D::viewUpdated, left, &SceneViewRuler::setParams);
        connect(view, &SceneView2D::hoverUpdated, top, &SceneViewRuler::setHover);
        connect(view, &SceneView2D::hoverUpdated, left, &SceneViewRuler::setHover);
        view->setBackgroundColor(QColor("#252a31"));
        connect(view, &SceneView2D::sceneRefactored, view, [view](const TerrainItem& item) {
            const int x0 = int(item.rect.x()) / 16;
            const int z0 = int(item.rect.y()) / 16;
            for (int c = 0; c < item.columns(); ++c)
                for (int r = 0; r < item.rows(); ++r)
                    view->updateTerrainPixmap(x0 + c, z0 + r,
                                              solid(QColor::fromHsv(((x0 + c) * 37 + (z0 + r) * 11) & 0xFF, 120, 160)),
                                              0, item.uuid);
        });
        window.resize(600 + top->height(), 400 + top->height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view->centerOn(QPointF(40, 24));
        view->refactorScene(true);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(view, &enter);
        const QPointF hover(300, 200);
        sendMouse(view, QEvent::MouseMove, hover);
        QTest::qWait(50);
        const QImage shot = window.grab().toImage();
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/maps_sceneview2d.png"));
        }
        // The hovered chunk: its outline, blended at 0.7 over the tile.
        const QPointF scene = view->mapToScene(hover);
        const QRectF chunk = view->mapFromScene(QRectF(std::floor(scene.x() / 16) * 16,
                                                       std::floor(scene.y() / 16) * 16, 16, 16));
        const QPoint corner = view->mapTo(&window, chunk.topLeft().toPoint());
        const QColor edge(shot.pixel(corner + QPoint(8, 0)));
        const QColor inside(shot.pixel(corner + QPoint(8, 8)));
        const int cx = int(std::floor(scene.x() / 16));
        const int cz = int(std::floor(scene.y() / 16));
        const QColor tile = QColor::fromHsv((cx * 37 + cz * 11) & 0xFF, 120, 160);
        const auto near = [](int a, double b) { return qAbs(a - b) <= 3; };
        // White at opacity 0.1 over the tile, then the outline at 0.7.
        const auto filled = [&](int c) { return c * 0.9 + 255 * 0.1; };
        QVERIFY(near(inside.red(), filled(tile.red())) && near(inside.green(), filled(tile.green()))
                && near(inside.blue(), filled(tile.blue())));
        const QColor outline(QStringLiteral("#242b32"));
        QVERIFY(near(edge.red(), filled(tile.red()) * 0.3 + outline.red() * 0.7)
                && near(edge.green(), filled(tile.green()) * 0.3 + outline.green() * 0.7)
                && near(edge.blue(), filled(tile.blue()) * 0.3 + outline.blue() * 0.7));
        // Only one pixel wide at scale 1.
        QCOMPARE(QColor(shot.pixel(corner + QPoint(8, 1))), inside);
        // A tile away from the highlight shows its own colour.
        const QPoint far = view->mapTo(&window, view->mapFromScene(QRectF(64 + 8, 64 + 8, 1, 1)).topLeft().toPoint());
        QCOMPARE(shot.pixel(far), QColor::fromHsv((4 * 37 + 4 * 11) & 0xFF, 120, 160).rgb());
        // Labels at multiples of 128 on the top ruler (centre x 40): the box
        // of 128 starts 3 px right of its tick, none for 64.
        const int x128 = top->x() + int((128 - 40) + top->width() / 2.0) + 3;
        const int x64 = top->x() + int((64 - 40) + top->width() / 2.0) + 3;
        QCOMPARE(QColor(shot.pixel(x128, 0)), QColor(QStringLiteral("#242b32")));
        QVERIFY(QColor(shot.pixel(x64, 0)) != QColor(QStringLiteral("#242b32")));
        // The cursor's markers on both rulers.
        QCOMPARE(QColor(shot.pixel(top->x() + int(hover.x()), top->height() - 1)), QColor(QStringLiteral("#228bf6")));
    }
};

} // namespace tst_sceneview2d

VXL_TEST_MAIN(tst_sceneview2d::TestSceneView2D)
#include "tst_sceneview2d.moc"
