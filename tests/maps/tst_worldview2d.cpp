// The 2D world map page, offscreen, with its render requests and aborts
// caught by the page's hooks (no world is rendered): the hover box, the
// chunk area asked for each recomposition, the dimension switch, the
// lookup panel, the Y slicer and its debounce, the lock, and the page
// wired to a chunk-selectable map as the chunk selection module wires it.
// Under an X server it also takes a screenshot of the page over painted
// tiles with the slicer open and a chunk selected.

#include "maps/chunkselectablesceneview2d.h"
#include "maps/worldview2d.h"
#include "render/worldrenderer2d.h"
#include "testsupport.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/dualslider.h"
#include "widgets/iconstore.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_worldview2d {

namespace {

// A page over no world whose requests and aborts are recorded.
struct Page
{
    explicit Page(SceneView2D* view = new SceneView2D())
        : page(new WorldView2D(nullptr, view))
    {
        page->renderHook = [this](const WorldView2D::RenderRequest& r) { requests.append(r); };
        page->abortHook = [this] { ++aborts; };
    }
    std::unique_ptr<WorldView2D> page;
    QVector<WorldView2D::RenderRequest> requests;
    int aborts = 0;
};

// The pointer moved onto the map and over it as a user moves it.
void hoverMap(SceneView2D* view, QPoint at)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view, &enter);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}

void setSpin(CustomSpinBox* box, int value)
{
    box->spinBox->setValue(value);
}

// Answers every request at once with tiles painted in place of a world,
// each chunk in a colour of its own.
void paintRequestedTiles(WorldView2D& page, SceneView2D* view)
{
    page.renderHook = [view](const WorldView2D::RenderRequest& r) {
        for (int x = r.x1; x < r.x2; ++x)
            for (int z = r.z1; z < r.z2; ++z) {
                QPixmap tile(16, 16);
                tile.fill(QColor::fromHsv((x * 37 + z * 11) & 0xFF, 90, 120));
                view->updateTerrainPixmap(x, z, tile, 0, r.uuid);
            }
    };
}

} // namespace

class TestWorldView2D : public QObject
{
    Q_OBJECT

private slots:
    void init() { setUiScaleFactors(1.0f, 1.0f); }
    void cleanup() { setUiScaleFactors(1.0f, 1.0f); }

    void hoverBox_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("block");
        QTest::newRow("fractions") << 1.0f << QPointF(-0.5, 15.9) << "Chunk:  -1, 0" << "Block:  -1, 15";
        QTest::newRow("negative edges") << 1.0f << QPointF(-16, -17) << "Chunk:  -1, -2" << "Block:  -16, -17";
        QTest::newRow("uiScale 2") << 2.0f << QPointF(33, 1) << "Chunk:  2, 0" << "Block:  33, 1";
    }
    // The hover box names the chunk and block under the mouse and sits with
    // its left edge 16 scaled pixels right of the cursor and its bottom 14
    // above it; with hovering false it hides but still follows.
    void hoverBox()
    {
        QFETCH(float, scale);
        QFETCH(QPointF, pos);
        QFETCH(QString, chunk);
        QFETCH(QString, block);
        setUiScaleFactors(1.0f, scale);
        Page p;
        p.page->resize(800, 600);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        p.page->locked = true; // the box works while locked
        const QPoint cursor(300, 200);
        p.page->updateHoverWidget(pos, true, cursor);
        QVERIFY(p.page->hoverInfo->isVisible());
        QCOMPARE(p.page->hoverChunkLabel->text(), chunk);
        QCOMPARE(p.page->hoverBlockLabel->text(), block);
        const QRect g = p.page->hoverInfo->geometry();
        QCOMPARE(g.left(), cursor.x() + int(16 * scale));
        QCOMPARE(g.top() + g.height(), cursor.y() - int(14 * scale));

        p.page->updateHoverWidget(pos + QPointF(16, 0), false, QPoint(100, 150));
        QVERIFY(!p.page->hoverInfo->isVisible());
        QVERIFY(p.page->hoverChunkLabel->text() != chunk);
        QCOMPARE(p.page->hoverInfo->geometry().left(), 100 + int(16 * scale));
    }

    // Near the map's right edge the box goes to the pointer's left, near
    // its top below the pointer (clear of the arrow), so that it is wholly
    // on the map and never under the pointer; elsewhere it keeps its place
    // up and to the right.
    void hoverBoxStaysOnTheMap_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QPoint>("from"); // the pointer, from the map's top left; negative: from its right or bottom
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("below");
        QTest::newRow("middle") << 1.0f << QPoint(300, 200) << false << false;
        QTest::newRow("right edge") << 1.0f << QPoint(-4, 200) << true << false;
        // x 0 here: the pointer where the box's right edge meets the map's.
        QTest::newRow("just fits on the right") << 1.0f << QPoint(0, 200) << false << false;
        QTest::newRow("top edge") << 1.0f << QPoint(300, 3) << false << true;
        QTest::newRow("top right corner") << 1.0f << QPoint(-4, 3) << true << true;
        QTest::newRow("bottom right corner") << 1.0f << QPoint(-1, -1) << true << false;
        QTest::newRow("bottom left corner") << 1.0f << QPoint(1, -1) << false << false;
        QTest::newRow("uiScale 2, top right corner") << 2.0f << QPoint(-10, 10) << true << true;
    }
    void hoverBoxStaysOnTheMap()
    {
        QFETCH(float, scale);
        QFETCH(QPoint, from);
        QFETCH(bool, left);
        QFETCH(bool, below);
        setUiScaleFactors(1.0f, scale);
        Page p;
        p.page->resize(800, 600);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        SceneView2D* view = p.page->sceneView;
        QWidget* box = p.page->hoverInfo;
        const QRect map = view->rect();
        // Measured in the middle first: the box's size there.
        p.page->updateHoverWidget(QPointF(-1234567, 7654321), true, map.center());
        const QSize size = box->size();
        QPoint cursor(from.x() < 0 ? map.right() + 1 + from.x() : from.x(),
                      from.y() < 0 ? map.bottom() + 1 + from.y() : from.y());
        if (from.x() == 0)
            cursor.setX(map.right() + 1 - size.width() - int(16 * scale));
        p.page->updateHoverWidget(QPointF(-1234567, 7654321), true, cursor);
        const QRect g = box->geometry();
        const QString at = QStringLiteral("box %1,%2 %3x%4, pointer %5,%6, map %7x%8")
                               .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                               .arg(cursor.x()).arg(cursor.y()).arg(map.width()).arg(map.height());
        QCOMPARE(g.size(), size);
        QVERIFY2(map.contains(g), qPrintable(at));
        QVERIFY2(!g.contains(cursor), qPrintable(at));
        if (left)
            QVERIFY2(g.right() + 1 == cursor.x() - int(16 * scale), qPrintable(at));
        else
            QVERIFY2(g.left() == cursor.x() + int(16 * scale), qPrintable(at));
        if (below)
            QVERIFY2(g.top() == cursor.y() + int(24 * scale), qPrintable(at));
        else
            QVERIFY2(g.bottom() + 1 == cursor.y() - int(14 * scale), qPrintable(at));
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        // Away from the panels, which lie over the map and its box.
        if (!dir.isEmpty() && QByteArray(QTest::currentDataTag()) == "right edge") {
            QDir().mkpath(dir);
            QVERIFY(p.page->grab().save(dir + QStringLiteral("/maps_worldview2d_hover_right_edge.png")));
        }
    }

    // Before the pointer reaches the map there is no box to show: an empty
    // one stood at the map's top-left corner when the page opened.
    void hoverBoxHiddenUntilHover()
    {
        Page p;
        p.page->resize(800, 600);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        QVERIFY(!p.page->hoverInfo->isVisible());
        hoverMap(p.page->sceneView, QPoint(300, 300));
        QVERIFY(p.page->hoverInfo->isVisible());
        QVERIFY(!p.page->hoverChunkLabel->text().isEmpty());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(p.page->sceneView, &leave);
        QVERIFY(!p.page->hoverInfo->isVisible());
    }

    void renderRequest_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QVector<int>>("bounds"); // x1, x2, z1, z2
        QTest::newRow("zoom 1, truncated toward zero")
            << QRectF(-20, 0, 64, 32) << 1.0 << QVector<int>{-1, 2, 0, 2};
        QTest::newRow("zoom 0.25, step 1") << QRectF(-48, -32, 96, 64) << 0.25 << QVector<int>{-3, 3, -2, 2};
        QTest::newRow("zoom 2.5, step 2") << QRectF(-96, 64, 256, 128) << 2.5 << QVector<int>{-6, 10, 4, 12};
        QTest::newRow("zoom 4, step 4") << QRectF(-200, -64, 512, 256) << 4.0 << QVector<int>{-12, 16, -4, 12};
    }
    // A recomposition asks for the chunks of its rectangle in steps of the
    // integer zoom, at the item's own zoom, with its uuid and tile mask and
    // the slicer's lower bound before the upper one.
    void renderRequest()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, zoom);
        QFETCH(QVector<int>, bounds);
        Page p;
        TerrainItem item;
        item.rect = rect;
        item.zoom = zoom;
        item.uuid = QUuid::createUuid();
        item.tileStates = QByteArray("\x00\xff\x00", 3);
        p.page->renderTerrainItem(item);
        QCOMPARE(p.requests.size(), 1);
        const WorldView2D::RenderRequest& r = p.requests.first();
        QCOMPARE((QVector<int>{r.x1, r.x2, r.z1, r.z2}), bounds);
        const int step = zoom > 1.0 ? int(zoom) : 1;
        for (int b : bounds)
            QCOMPARE(b % step, 0);
        QCOMPARE(r.dimension, 0);
        QCOMPARE(r.scale, zoom);
        QCOMPARE(r.uuid, item.uuid);
        QCOMPARE(r.tileMask, item.tileStates);
        QCOMPARE(r.minY, -64);
        QCOMPARE(r.maxY, 320);

        p.page->locked = true;
        p.page->renderTerrainItem(item);
        QCOMPARE(p.requests.size(), 1);
    }

    // Pan, zoom and resize requests come through the scene view's own
    // recomposition; none while locked.
    void recompositionRequests()
    {
        Page p;
        p.page->resize(640, 480);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        p.page->sceneView->refactorScene(true);
        QVERIFY(!p.requests.isEmpty());
        const int before = p.requests.size();
        p.page->locked = true;
        p.page->sceneView->centerOn(QPointF(500, 500));
        p.page->sceneView->refactorScene(true);
        p.page->resize(700, 500);
        p.page->sceneView->resizeTimer()->stop();
        p.page->sceneView->refactorScene(true);
        QCOMPARE(p.requests.size(), before);
        QCOMPARE(p.aborts, 0);
    }

    // A switch aborts, recomposes with force for the new dimension, drops
    // the background and reports; the current one again does nothing; while
    // locked only the switcher's highlight moves.
    void dimensions()
    {
        Page p;
        p.page->resize(640, 480);
        QSignalSpy changed(p.page.get(), &WorldView2D::dimensionChanged);
        SceneView2D* view = p.page->sceneView;
        QCOMPARE(view->backgroundColor(), QColor(QStringLiteral("#1d2128")));

        p.page->dimensionSwitcher->setCurrentIndex(0);
        QCOMPARE(p.aborts, 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(p.requests.isEmpty());

        const QStringList colours{QStringLiteral("#1d2128"), QStringLiteral("#301515"), QStringLiteral("#1b1520")};
        for (int index : {1, 2, 0}) {
            p.requests.clear();
            p.page->dimensionSwitcher->setCurrentIndex(index);
            QCOMPARE(p.page->dimension(), index);
            QCOMPARE(view->backgroundColor(), QColor(colours[index]));
            QVERIFY(!p.requests.isEmpty());
            QCOMPARE(p.requests.last().dimension, index);
            QVERIFY(view->backgroundItem().pixmap.isNull());
        }
        QCOMPARE(p.aborts, 3);
        QCOMPARE(changed.count(), 3);

        p.page->locked = true;
        p.requests.clear();
        p.page->dimensionSwitcher->setCurrentIndex(2);
        QCOMPARE(p.page->dimensionSwitcher->currentIndex(), 2);
        QCOMPARE(p.page->dimension(), 0);
        QCOMPARE(view->backgroundColor(), QColor(colours[0]));
        QVERIFY(p.requests.isEmpty());
        QCOMPARE(p.aborts, 3);
        QCOMPARE(changed.count(), 3);
    }

    // The three panels over the map never cover one another: on a map as
    // wide as the tools leave in a 1000-pixel window the switcher moves under
    // the lookup panel, and back between the two once the row holds it.
    void panelsNeverOverlap_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("below");
        QTest::newRow("wide") << 1.0f << 900 << false;
        QTest::newRow("editor or pruner map at 1000 x 700") << 1.0f << 687 << true;
        QTest::newRow("narrow") << 1.0f << 560 << true;
        QTest::newRow("pruner map in the smallest window") << 1.0f << 470 << true;
        QTest::newRow("150 %, wide") << 1.5f << 1300 << false;
        QTest::newRow("150 %, map of a 1500-pixel window") << 1.5f << 1030 << false;
        QTest::newRow("150 %, narrow") << 1.5f << 800 << true;
    }
    void panelsNeverOverlap()
    {
        QFETCH(float, scale);
        QFETCH(int, width);
        QFETCH(bool, below);
        setUiScaleFactors(1.0f, scale);
        Page p;
        WorldView2D& page = *p.page;
        // Inside a frame that gives it exactly `width`, as the tool pages
        // do, whatever the map's own minimum.
        QWidget frame;
        frame.resize(int(1400 * scale), 600);
        page.setParent(&frame);
        // The fixture owns the page: take it back from the frame on any exit.
        struct Release
        {
            QWidget* page;
            ~Release() { page->setParent(nullptr); }
        } release {&page};
        page.setGeometry(0, 0, width, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(page.width(), width);
        const auto area = [&page](QWidget* w) { return QRect(w->mapTo(&page, QPoint(0, 0)), w->size()); };
        QTRY_VERIFY(!area(page.lookupWidget).intersects(area(page.dimensionSwitcher)));
        const QRect lookup = area(page.lookupWidget);
        const QRect switcher = area(page.dimensionSwitcher);
        const QRect slicer = area(page.slicerWidget);
        QVERIFY2(!switcher.intersects(slicer), qPrintable(QStringLiteral("%1 %2").arg(switcher.right()).arg(slicer.left())));
        QVERIFY(!lookup.intersects(slicer));
        QVERIFY(page.rect().contains(switcher));
        QVERIFY(page.rect().contains(lookup));
        QVERIFY(page.rect().contains(slicer));
        QCOMPARE(switcher.top() > lookup.bottom(), below);
        if (below)
            QCOMPARE(switcher.left(), lookup.left());
        else
            QCOMPARE(switcher.top(), lookup.top());

        // Widened again, the switcher goes back into the row.
        page.resize(int(1300 * scale), 600);
        QTRY_COMPARE(area(page.dimensionSwitcher).top(), area(page.lookupWidget).top());
        QCOMPARE(area(page.slicerWidget).top(), area(page.lookupWidget).top());
        QVERIFY(!area(page.dimensionSwitcher).intersects(area(page.lookupWidget)));
        QVERIFY(!area(page.dimensionSwitcher).intersects(area(page.slicerWidget)));
    }

    // Without a loaded database there is no icon generator: the three
    // options show tiles of their own, each of its own colour, and say
    // their dimension on hover; the switch still works.
    void switcherWithoutIcons()
    {
        Page p;
        const QList<CustomButton*> options = p.page->dimensionSwitcher->options();
        QCOMPARE(options.size(), 3);
        const QStringList names {"Overworld", "Nether", "The End"};
        QSet<QRgb> colours;
        for (int i = 0; i < 3; ++i) {
            const QImage tile = options.at(i)->pixmap().toImage();
            QVERIFY(!tile.isNull());
            QCOMPARE(qAlpha(tile.pixel(tile.width() / 2, tile.height() / 2)), 255);
            colours.insert(tile.pixel(tile.width() / 2, tile.height() / 2));
            QCOMPARE(options.at(i)->toolTip(), names.at(i));
            QCOMPARE(options.at(i)->accessibleName(), names.at(i));
        }
        QCOMPARE(colours.size(), 3);
        p.page->dimensionSwitcher->setCurrentIndex(1);
        QCOMPARE(p.page->dimension(), 1);
    }

    void lookup_data()
    {
        QTest::addColumn<bool>("chunkMode");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("block") << false << 3 << -2 << QPoint(3, -2);
        QTest::newRow("chunk") << true << 3 << -2 << QPoint(48, -32);
        QTest::newRow("block at the world's edge") << false << -30000000 << 30000000 << QPoint(-30000000, 30000000);
        QTest::newRow("block beyond the world") << false << 40000000 << -40000000 << QPoint(30000000, -30000000);
        QTest::newRow("chunk at the world's edge") << true << 1875000 << -1875000 << QPoint(30000000, -30000000);
        QTest::newRow("chunk beyond the world") << true << 200000000 << -200000000 << QPoint(30000000, -30000000);
    }
    // "Locate" stops the render, centres the map on the block (a chunk's
    // corner block in chunk mode; numbers beyond the world's edge are held
    // to it) and reports it.
    void lookup()
    {
        QFETCH(bool, chunkMode);
        QFETCH(int, x);
        QFETCH(int, z);
        QFETCH(QPoint, expected);
        Page p;
        p.page->resize(640, 480);
        QSignalSpy submitted(p.page.get(), &WorldView2D::lookupSubmitted);
        if (chunkMode)
            p.page->lookupCoordButton->click();
        setSpin(p.page->lookupXSpinBox, x);
        setSpin(p.page->lookupZSpinBox, z);
        p.page->locateButton->click();
        QCOMPARE(p.aborts, 1);
        QCOMPARE(p.page->sceneView->currentView().position, QPointF(expected));
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(submitted.first().first().toPoint(), expected);

        p.page->locked = true;
        p.page->locateButton->click();
        QCOMPARE(submitted.count(), 1);
        QCOMPARE(p.aborts, 1);
    }

    // The longest numbers the Locate fields take, typed in as a user does
    // and shown whole once editing ends (group separators and sign), at
    // 100 % and 150 %; typed beyond the world's edge they come back to it.
    void locateFieldsShowTheirLongestNumbers_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("chunkMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("block, west edge") << 1.0f << false << "-30000000" << "-30,000,000";
        QTest::newRow("block, beyond the east edge") << 1.0f << false << "99999999" << "30,000,000";
        QTest::newRow("chunk, west edge") << 1.0f << true << "-1875000" << "-1,875,000";
        QTest::newRow("chunk, beyond the west edge") << 1.0f << true << "-29999984" << "-1,875,000";
        QTest::newRow("150 %, block, west edge") << 1.5f << false << "-29999984" << "-29,999,984";
    }
    void locateFieldsShowTheirLongestNumbers()
    {
        QFETCH(float, scale);
        QFETCH(bool, chunkMode);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        setUiScaleFactors(1.0f, scale);
        Page p;
        p.page->resize(int(900 * scale), 600);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        if (chunkMode)
            QTest::mouseClick(p.page->lookupCoordButton, Qt::LeftButton);
        for (CustomSpinBox* box : {p.page->lookupXSpinBox, p.page->lookupZSpinBox}) {
            auto* edit = box->spinBox->findChild<QLineEdit*>();
            QVERIFY(edit);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(edit->text(), shown);
            // The whole text within the field's room for text.
            const int room = edit->contentsRect().width() - edit->textMargins().left() - edit->textMargins().right();
            const int needed = edit->fontMetrics().horizontalAdvance(shown) + 4; // the line edit's own margin
            QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(shown).arg(needed).arg(room)));
        }
        // The fields and the buttons lie inside the panel, the panel on the map.
        const QRect panel = p.page->lookupWidget->rect();
        for (QWidget* part : {static_cast<QWidget*>(p.page->lookupCoordButton), static_cast<QWidget*>(p.page->lookupXSpinBox),
                              static_cast<QWidget*>(p.page->lookupZSpinBox), static_cast<QWidget*>(p.page->locateButton)})
            QVERIFY(panel.contains(QRect(part->mapTo(p.page->lookupWidget, QPoint(0, 0)), part->size())));
        QVERIFY(p.page->rect().contains(QRect(p.page->lookupWidget->mapTo(p.page.get(), QPoint(0, 0)),
                                              p.page->lookupWidget->size())));
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(p.page->lookupWidget->grab().save(dir + QStringLiteral("/maps_locate_%1.png")
                                                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                                                 .replace(QLatin1Char(' '), QLatin1Char('_'))));
        }
    }

    void missingTilesAskedAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Locate at the current spot") << "locate here";
        QTest::newRow("Locate a few blocks away") << "locate near";
        QTest::newRow("locked and unlocked, as a save does") << "lock";
    }
    // A render stopped part-way where the view stays is asked again for the
    // tiles still missing (the composition's uuid, the delivered tiles
    // masked); once every tile has arrived nothing more is asked.
    void missingTilesAskedAgain()
    {
        QFETCH(QString, action);
        Page p;
        p.page->resize(640, 480);
        p.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.page.get()));
        p.page->sceneView->resizeTimer()->stop();
        p.page->sceneView->refactorScene(false);
        QVERIFY(!p.requests.isEmpty());
        const WorldView2D::RenderRequest first = p.requests.last();
        QCOMPARE(first.uuid, p.page->sceneView->pendingItem().uuid);
        // The first column arrives, then the render is stopped.
        for (int z = first.z1; z < first.z2; ++z)
            p.page->sceneView->updateTerrainPixmap(first.x1, z, QPixmap(), 0, first.uuid);
        const QByteArray delivered = p.page->sceneView->pendingItem().tileStates;
        QVERIFY(delivered.contains(char(0xFF)));
        QVERIFY(delivered.contains('\0'));

        int requestsWhileLocked = -1;
        const auto act = [&] {
            if (action == QLatin1String("lock")) {
                p.page->setLocked(true);
                requestsWhileLocked = p.requests.size();
                p.page->setLocked(false);
                return;
            }
            const QPointF at = p.page->sceneView->currentView().position;
            const int shift = action == QLatin1String("locate near") ? 3 : 0;
            setSpin(p.page->lookupXSpinBox, int(at.x()) + shift);
            setSpin(p.page->lookupZSpinBox, int(at.y()) - shift);
            p.page->locateButton->click();
        };
        const int before = p.requests.size();
        act();
        QCOMPARE(p.aborts, 1);
        if (requestsWhileLocked >= 0)
            QCOMPARE(requestsWhileLocked, before); // nothing while locked
        QCOMPARE(p.requests.size(), before + 1);
        const WorldView2D::RenderRequest& again = p.requests.last();
        QCOMPARE(again.uuid, first.uuid);
        QCOMPARE((QVector<int>{again.x1, again.x2, again.z1, again.z2}),
                 (QVector<int>{first.x1, first.x2, first.z1, first.z2}));
        QCOMPARE(again.tileMask, delivered);

        // Complete: a further stop leaves nothing to ask for.
        for (int x = first.x1; x < first.x2; ++x)
            for (int z = first.z1; z < first.z2; ++z)
                p.page->sceneView->updateTerrainPixmap(x, z, QPixmap(), 0, first.uuid);
        QVERIFY(!p.page->sceneView->pendingItem().tileStates.contains('\0'));
        act();
        QCOMPARE(p.aborts, 2);
        QCOMPARE(p.requests.size(), before + 1);
    }

    // The open slicer is taller than a short map: opening it neither raises
    // the page's minimum nor makes the window around it grow; it is cut at
    // the map's foot and closes again to its button.
    void openingTheSlicerKeepsTheWindowSize()
    {
        Page p;
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(p.page.get());
        struct Release
        {
            QWidget* page;
            ~Release() { page->setParent(nullptr); }
        } release {p.page.get()};
        window.resize(700, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize minimum = window.minimumSizeHint();
        const QSize size = window.size();
        QVERIFY(size.height() < 600); // shorter than the open slicer

        p.page->slicerToggleButton->click();
        QCoreApplication::sendPostedEvents();
        QVERIFY(p.page->slicerControlsWidget->isVisible());
        QCOMPARE(window.minimumSizeHint(), minimum);
        QCOMPARE(window.size(), size);
        QVERIFY(p.page->slicerWidget->geometry().bottom() < p.page->height());
        QVERIFY(p.page->slicerMaxSpinBox->isVisible());

        p.page->slicerToggleButton->click();
        QTRY_COMPARE(p.page->slicerWidget->height(), p.page->slicerToggleButton->height());
        QCOMPARE(window.size(), size);
    }

    void slicerTyping_data()
    {
        QTest::addColumn<bool>("upper");   // typed into the upper bound's box
        QTest::addColumn<int>("other");    // the other bound
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        QTest::newRow("upper 100 over a lower 60") << true << 60 << "100" << 100;
        QTest::newRow("upper 50 under a lower 60") << true << 60 << "50" << 60;
        QTest::newRow("upper past the range") << true << 60 << "5000" << 2031;
        QTest::newRow("lower -10 under an upper 100") << false << 100 << "-10" << -10;
        QTest::newRow("lower 200 over an upper 100") << false << 100 << "200" << 100;
    }
    // A bound typed key by key is held against the other one only when
    // editing finishes (Return), not at each keystroke; the slider follows.
    void slicerTyping()
    {
        QFETCH(bool, upper);
        QFETCH(int, other);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        Page p;
        WorldView2D& page = *p.page;
        page.resize(640, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.slicerToggleButton->click();
        CustomSpinBox* box = upper ? page.slicerMaxSpinBox : page.slicerMinSpinBox;
        setSpin(upper ? page.slicerMinSpinBox : page.slicerMaxSpinBox, other);
        page.slicerTimer.stop();

        box->spinBox->setFocus();
        box->spinBox->selectAll();
        QTest::keyClicks(box->spinBox, typed);
        QVERIFY(!page.slicerTimer.isActive()); // nothing taken while typing
        QTest::keyClick(box->spinBox, Qt::Key_Return);
        QCOMPARE(box->spinBox->value(), expected);
        QCOMPARE(upper ? page.slicerSlider->currentMax() : page.slicerSlider->currentMin(),
                 std::clamp(expected, -64, 320));
        QVERIFY(page.slicerTimer.isActive());
        page.slicerTimer.stop();
        page.slicerTimedOut();
        QCOMPARE(upper ? p.requests.last().maxY : p.requests.last().minY, expected);
    }

    // The mode button flips between "Block" and "Chunk" with its spacing and
    // badge; the numbers stay.
    void lookupMode()
    {
        Page p;
        const IconStore* store = IconStore::instance();
        CustomButton* mode = p.page->lookupCoordButton;
        setSpin(p.page->lookupXSpinBox, 7);
        QCOMPARE(mode->text(), QStringLiteral("Block"));
        QCOMPARE(mode->spacing(), 10);
        mode->click();
        QCOMPARE(mode->text(), QStringLiteral("Chunk"));
        QCOMPARE(mode->spacing(), 7);
        QCOMPARE(p.page->lookupCoordIcon->pixmap().toImage(), store->lookupChunkHover.scaled(18, 18).toImage());
        mode->click();
        QCOMPARE(mode->text(), QStringLiteral("Block"));
        QCOMPARE(mode->spacing(), 10);
        QCOMPARE(p.page->lookupCoordIcon->pixmap().toImage(), store->lookupBlockHover.scaled(18, 18).toImage());
        QCOMPARE(p.page->lookupXSpinBox->spinBox->value(), 7);
    }

    // The bounds keep lower <= upper against each other, follow the slider
    // within its range, pass to the renderer as typed, and re-render once,
    // a second after the latest change.
    void slicer()
    {
        Page p;
        p.page->resize(640, 480);
        WorldView2D& page = *p.page;
        QCOMPARE(page.slicerMinSpinBox->spinBox->value(), -64);
        QCOMPARE(page.slicerMaxSpinBox->spinBox->value(), 320);
        QVERIFY(page.slicerControlsWidget->isHidden());
        QVERIFY(!page.slicerTimer.isActive());

        page.slicerToggleButton->click();
        QVERIFY(!page.slicerControlsWidget->isHidden());
        QVERIFY(!page.slicerTimer.isActive()); // opening changes no bound

        setSpin(page.slicerMaxSpinBox, -100);
        QCOMPARE(page.slicerMaxSpinBox->spinBox->value(), -64);
        QCOMPARE(page.slicerSlider->currentMax(), -64);
        QVERIFY(page.slicerTimer.isActive());
        QVERIFY(page.slicerTimer.isSingleShot());
        QCOMPARE(page.slicerTimer.interval(), 1000);

        setSpin(page.slicerMaxSpinBox, 100);
        setSpin(page.slicerMaxSpinBox, 1000);
        QCOMPARE(page.slicerSlider->currentMax(), 320);
        QCOMPARE(page.slicerMaxSpinBox->spinBox->value(), 1000);
        QVERIFY(p.requests.isEmpty());

        page.slicerTimer.stop();
        QVERIFY(QMetaObject::invokeMethod(&page.slicerTimer, "timeout", Qt::DirectConnection));
        QCOMPARE(p.aborts, 1);
        QCOMPARE(p.requests.size(), 1);
        QCOMPARE(p.requests.last().maxY, 1000);
        QCOMPARE(p.requests.last().minY, -64);

        // The lower handle at 0: -100 typed moves handle and box to -64.
        page.slicerSlider->setCurrentMin(0);
        QCOMPARE(page.slicerMinSpinBox->spinBox->value(), 0);
        setSpin(page.slicerMinSpinBox, -100);
        QCOMPARE(page.slicerSlider->currentMin(), -64);
        QCOMPARE(page.slicerMinSpinBox->spinBox->value(), -64);
        // With the handle already at -64 the box keeps what was typed.
        setSpin(page.slicerMinSpinBox, -100);
        QCOMPARE(page.slicerSlider->currentMin(), -64);
        QCOMPARE(page.slicerMinSpinBox->spinBox->value(), -100);
        page.slicerTimedOut();
        QCOMPARE(p.requests.last().minY, -100);

        // A lower bound typed over the upper one returns to it.
        setSpin(page.slicerMaxSpinBox, 50);
        setSpin(page.slicerMinSpinBox, 60);
        QCOMPARE(page.slicerMinSpinBox->spinBox->value(), 50);
        QCOMPARE(page.slicerSlider->currentMin(), 50);

        // Locked: the debounce still runs, its time-out renders nothing.
        page.locked = true;
        const int requests = p.requests.size();
        setSpin(page.slicerMaxSpinBox, 200);
        QVERIFY(page.slicerTimer.isActive());
        page.slicerTimedOut();
        QCOMPARE(p.requests.size(), requests);

        page.slicerToggleButton->click();
        QVERIFY(page.slicerControlsWidget->isHidden());
    }

    // Wired as the chunk selection module wires it: a chunk lookup selects
    // the chunk and a dimension switch drops the selection.
    void chunkSelectionWiring()
    {
        auto* view = new ChunkSelectableSceneView2D(false);
        Page p(view);
        p.page->resize(640, 480);
        QObject::connect(p.page.get(), &WorldView2D::dimensionChanged, view,
                         &ChunkSelectableSceneView2D::clearSelection);
        QObject::connect(p.page.get(), &WorldView2D::lookupSubmitted, view,
                         &ChunkSelectableSceneView2D::selectChunkAt);
        p.page->lookupCoordButton->click();
        setSpin(p.page->lookupXSpinBox, 3);
        setSpin(p.page->lookupZSpinBox, -2);
        p.page->locateButton->click();
        QCOMPARE(view->selection.size(), 1);
        QCOMPARE(view->selection.first().chunkX, 3);
        QCOMPARE(view->selection.first().chunkZ, -2);

        p.page->dimensionSwitcher->setCurrentIndex(1);
        QVERIFY(view->selection.isEmpty());
    }
    void screenshotSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("map of a 1366 x 768 window") << QSize(1100, 650) << "maps_worldview2d_1366x768";
        QTest::newRow("map of the smallest window") << QSize(470, 600) << "maps_worldview2d_smallest";
    }
    // The page at the sizes the tools give it, slicer open, without the
    // game's textures: the line saying so stands at the map's foot, inside
    // it and clear of the panels (X server only).
    void screenshotSizes()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("screenshots are taken under an X server");
        QFETCH(QSize, size);
        QFETCH(QString, name);
        auto* view = new ChunkSelectableSceneView2D(false);
        Page p(view);
        WorldView2D& page = *p.page;
        paintRequestedTiles(page, view);
        // Exactly that size, as the tool pages give it, whatever the page's
        // own minimum.
        QWidget window;
        page.setParent(&window);
        struct Release
        {
            QWidget* page;
            ~Release() { page->setParent(nullptr); }
        } release {&page};
        window.resize(size);
        page.setGeometry(QRect(QPoint(0, 0), size));
        // The pointer away from the window: the server starts it in the
        // middle of its screen, over the larger map.
        QCursor::setPos(window.screen()->geometry().bottomRight());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        page.slicerToggleButton->click();
        QTRY_VERIFY(page.slicerControlsWidget->isVisible());
        QCOMPARE(page.size(), size);
        QVERIFY(view->showsTexturesHint());
        QVERIFY(!page.hoverInfo->isVisible()); // no pointer over the map yet
        // The open slicer shows its lower bound at both sizes.
        const QRect lowerBox(page.slicerMinSpinBox->mapTo(&page, QPoint(0, 0)), page.slicerMinSpinBox->size());
        QVERIFY(page.rect().contains(lowerBox));
        const QRect hint = view->texturesHintRect().translated(view->mapTo(&page, QPoint(0, 0)));
        QVERIFY(page.rect().contains(hint));
        for (QWidget* panel : {page.lookupWidget, static_cast<QWidget*>(page.dimensionSwitcher), page.slicerWidget})
            QVERIFY2(!QRect(panel->mapTo(&page, QPoint(0, 0)), panel->size()).intersects(hint),
                     panel->objectName().toLatin1());
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(window.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }

    // The page over tiles painted in place of a world, with the slicer open,
    // a chunk looked up and selected, and the mouse over the map (X server
    // only; the database is not loaded, so the switcher has no icons).
    void screenshot()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("screenshots are taken under an X server");
        auto* view = new ChunkSelectableSceneView2D(false);
        Page p(view);
        WorldView2D& page = *p.page;
        paintRequestedTiles(page, view);
        QObject::connect(&page, &WorldView2D::lookupSubmitted, view, &ChunkSelectableSceneView2D::selectChunkAt);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.slicerToggleButton->click();
        page.lookupCoordButton->click();
        setSpin(page.lookupXSpinBox, 2);
        setSpin(page.lookupZSpinBox, 1);
        page.locateButton->click();
        hoverMap(view, QPoint(200, 400));
        QTest::qWait(50);
        const QImage shot = page.grab().toImage();
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/maps_worldview2d.png"));
        }
        // The selected chunk (2, 1): translucent green over its tile, the
        // black middle line on its left edge with green on both sides.
        QCOMPARE(view->selection.size(), 1);
        const QRect r = view->mapFromScene(QRectF(32, 16, 16, 16)).toRect();
        const QPoint left = view->mapTo(&page, QPoint(r.left(), r.center().y()));
        QCOMPARE(QColor(shot.pixel(left)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(left + QPoint(1, 0))), QColor(QStringLiteral("#1afb2f")));
        QCOMPARE(QColor(shot.pixel(left - QPoint(1, 0))), QColor(QStringLiteral("#1afb2f")));
        const QColor tile = QColor::fromHsv((2 * 37 + 1 * 11) & 0xFF, 90, 120);
        const QColor inside(shot.pixel(view->mapTo(&page, r.center())));
        const double a = 80.0 / 255.0;
        QVERIFY(qAbs(inside.green() - (tile.green() * (1 - a) + 255 * a)) <= 2);
        QVERIFY(qAbs(inside.red() - tile.red() * (1 - a)) <= 2);
        // The panels stand over the map, the hover box beside the cursor.
        QVERIFY(page.lookupWidget->isVisible());
        QVERIFY(page.slicerControlsWidget->isVisible());
        QVERIFY(page.hoverInfo->isVisible());
        QCOMPARE(page.hoverInfo->geometry().left(), 216);
    }
};

} // namespace tst_worldview2d

VXL_TEST_MAIN(tst_worldview2d::TestWorldView2D)
#include "tst_worldview2d.moc"
