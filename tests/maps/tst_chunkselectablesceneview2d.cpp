// The chunk-selectable map, offscreen: which chunk a click selects, the
// double click within 300 ms (on a hand-driven clock), the lock, clicks and
// drags through real mouse events, and the drawn selection frame.

#include "maps/chunkselectablesceneview2d.h"
#include "gametexturespack.h"
#include "testsupport.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkselectablesceneview2d {

namespace {

void sendMouse(QWidget* w, QEvent::Type type, const QPointF& pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The widget point that shows scene point `scene`.
QPointF widgetPointOf(const SceneView2D& view, QPointF scene)
{
    return view.mapFromScene(QRectF(scene, QSizeF(0, 0))).topLeft();
}

} // namespace

class TestChunkSelectableSceneView2D : public QObject
{
    Q_OBJECT

private slots:
    // The pictures checked here are the map's own, without the line a map
    // without the game's textures shows.
    void initTestCase() { QVERIFY(mapstest::loadPackWithGameTextures()); }

    void init() { setUiScaleFactors(1.0f, 1.0f); }
    void cleanup() { setUiScaleFactors(1.0f, 1.0f); }

    void chunkUnderClick_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("chunkX");
        QTest::addColumn<int>("chunkZ");
        QTest::newRow("just below zero") << QPointF(-1, -1) << -1 << -1;
        QTest::newRow("fraction below zero") << QPointF(-0.5, -0.01) << -1 << -1;
        QTest::newRow("inside and on the edge") << QPointF(15.9, 16.0) << 0 << 1;
        QTest::newRow("-16 and -17") << QPointF(-16, -17) << -1 << -2;
        QTest::newRow("-16.5") << QPointF(-16.5, 31.99) << -2 << 1;
        QTest::newRow("beyond the int range") << QPointF(3e9, -3e9) << (INT_MAX >> 4) << (INT_MIN >> 4);
    }
    // A click selects the chunk holding the block under it (floor division,
    // so negative blocks fall into negative chunks); only one chunk at a time.
    void chunkUnderClick()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, chunkX);
        QFETCH(int, chunkZ);
        ChunkSelectableSceneView2D view(false);
        view.selectChunkAt(QPointF(100, 100));
        QSignalSpy changed(&view, &ChunkSelectableSceneView2D::selectionChanged);
        view.selectChunkAt(pos);
        QCOMPARE(view.selection.size(), 1);
        QCOMPARE(view.selection.first().kind, 0);
        QCOMPARE(view.selection.first().chunkX, chunkX);
        QCOMPARE(view.selection.first().chunkZ, chunkZ);
        QCOMPARE(changed.count(), 1);
    }

    void doubleClick_data()
    {
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("doubled");
        QTest::addColumn<int>("finalX");
        QTest::newRow("same chunk, 299 ms") << QPointF(5, 5) << qint64(299) << 1 << 1 << 0;
        QTest::newRow("same chunk, 300 ms") << QPointF(5, 5) << qint64(300) << 2 << 0 << 0;
        QTest::newRow("other chunk, quickly") << QPointF(20, 5) << qint64(10) << 2 << 0 << 1;
    }
    // A second click on the selected chunk under 300 ms after the first is a
    // double click; anything else is a new selection.
    void doubleClick()
    {
        QFETCH(QPointF, second);
        QFETCH(qint64, gapMs);
        QFETCH(int, changed);
        QFETCH(int, doubled);
        QFETCH(int, finalX);
        ChunkSelectableSceneView2D view(false);
        qint64 now = 1000;
        view.setClock([&now] { return now; });
        QSignalSpy changedSpy(&view, &ChunkSelectableSceneView2D::selectionChanged);
        QSignalSpy doubledSpy(&view, &ChunkSelectableSceneView2D::selectionDoubleClicked);
        view.selectChunkAt(QPointF(1, 1));
        QCOMPARE(changedSpy.count(), 1);
        now += gapMs;
        view.selectChunkAt(second);
        QCOMPARE(changedSpy.count(), changed);
        QCOMPARE(doubledSpy.count(), doubled);
        QCOMPARE(view.selection.size(), 1);
        QCOMPARE(view.selection.first().chunkX, finalX);
        QCOMPARE(view.selection.first().chunkZ, 0);
    }

    // The very first click is never a double click, even at clock zero.
    void firstClickIsSingle()
    {
        ChunkSelectableSceneView2D view(false);
        view.setClock([] { return qint64(0); });
        view.selection.append({0, 0, 0}); // selected by the owner, not clicked
        QSignalSpy doubledSpy(&view, &ChunkSelectableSceneView2D::selectionDoubleClicked);
        view.selectChunkAt(QPointF(1, 1));
        QCOMPARE(doubledSpy.count(), 0);
    }

    // With the lock set a click leaves the selection (and the double-click
    // timing) alone but still reports selectionChanged; clearSelection
    // empties it and reports.
    void lockedAndCleared()
    {
        ChunkSelectableSceneView2D view(true);
        QSignalSpy changed(&view, &ChunkSelectableSceneView2D::selectionChanged);
        QSignalSpy doubled(&view, &ChunkSelectableSceneView2D::selectionDoubleClicked);
        view.selectChunkAt(QPointF(1, 1));
        view.selectChunkAt(QPointF(1, 1));
        QVERIFY(view.selection.isEmpty());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(doubled.count(), 0);

        view.selectionLocked = false;
        view.selectChunkAt(QPointF(-40, 40));
        QCOMPARE(view.selection.size(), 1);
        view.selectionLocked = true;
        view.selectChunkAt(QPointF(1, 1));
        QCOMPARE(view.selection.first().chunkX, -3);
        QCOMPARE(view.selection.first().chunkZ, 2);
        view.clearSelection();
        QVERIFY(view.selection.isEmpty());
        QCOMPARE(changed.count(), 5);
    }

    // Real mouse input: a click selects through the view's own clicked
    // signal; a drag of more than 5 pixels selects nothing.
    void mouseClickAndDrag()
    {
        ChunkSelectableSceneView2D view(false);
        view.resize(200, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy changed(&view, &ChunkSelectableSceneView2D::selectionChanged);

        const QPointF at = widgetPointOf(view, QPointF(-20.5, 3.5));
        sendMouse(&view, QEvent::MouseButtonPress, at);
        sendMouse(&view, QEvent::MouseButtonRelease, at);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view.selection.size(), 1);
        QCOMPARE(view.selection.first().chunkX, -2);
        QCOMPARE(view.selection.first().chunkZ, 0);

        const QPointF from = widgetPointOf(view, QPointF(40.5, 40.5));
        sendMouse(&view, QEvent::MouseButtonPress, from);
        sendMouse(&view, QEvent::MouseMove, from + QPointF(6, 0));
        sendMouse(&view, QEvent::MouseButtonRelease, from + QPointF(6, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(view.selection.first().chunkX, -2);
    }

    void selectionFrame_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("uiScale 1") << 1.0f;
        QTest::newRow("uiScale 2") << 2.0f;
    }
    // The selected chunk is filled translucent green inside a green frame
    // 3 scaled pixels wide with a black line of 1 scaled pixel along its
    // middle; the rest of the map is untouched.
    void selectionFrame()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        ChunkSelectableSceneView2D view(false);
        view.resize(200, 120);
        view.selectChunkAt(QPointF(3, 3));
        const QRect r = view.mapFromScene(QRectF(0, 0, 16, 16)).toRect();
        QVERIFY(r.width() >= 16);
        const QImage img = view.grab().toImage();
        const int s = int(scale);
        const QPoint centre = r.center();
        const QColor fill = img.pixelColor(centre);
        // (0, 255, 78) at alpha 80 over black.
        QVERIFY2(fill.red() == 0 && qAbs(fill.green() - 80) <= 1 && qAbs(fill.blue() - 24) <= 1,
                 qPrintable(fill.name()));
        QCOMPARE(img.pixelColor(r.left(), centre.y()), QColor(Qt::black));
        QCOMPARE(img.pixelColor(r.left() + s, centre.y()), QColor(QStringLiteral("#1afb2f")));
        QCOMPARE(img.pixelColor(r.left() - s, centre.y()), QColor(QStringLiteral("#1afb2f")));
        QCOMPARE(img.pixelColor(r.left() - 3 * s, centre.y()), QColor(Qt::black));
        QCOMPARE(img.pixelColor(r.left() - 3 * s, centre.y()), view.backgroundColor());

        view.clearSelection();
        QCOMPARE(view.grab().toImage().pixelColor(centre), view.backgroundColor());
    }
};

} // namespace tst_chunkselectablesceneview2d

VXL_TEST_MAIN(tst_chunkselectablesceneview2d::TestChunkSelectableSceneView2D)
#include "tst_chunkselectablesceneview2d.moc"
