#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/dualslider.h"
#include "widgets/uiscale.h"

#include <QSignalSpy>
#include <QWindow>

namespace {

// Where the last press on a handle happened (global).
QPoint g_pressGlobal;

void press(QWidget* handle)
{
    g_pressGlobal = handle->mapToGlobal(handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
}

void release(QWidget* handle)
{
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
}

// A move of the mouse with the left button held, `dy` pixels below the last
// press point, delivered to the slider as the window system does after a
// press on a handle (the handle ignores moves; they reach its parent).
void dragTo(DualSlider& slider, QWidget* handle, int dy)
{
    const QPoint origin = g_pressGlobal.isNull() ? handle->mapToGlobal(handle->rect().center()) : g_pressGlobal;
    const QPoint global = origin + QPoint(0, dy);
    const QPoint local = slider.mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &move);
}

struct MapSlider
{
    DualSlider slider;
    MapSlider(int low = -64, int high = 320)
    {
        slider.setMinimum(-64);
        slider.setMaximum(320);
        slider.setCurrentMax(high);
        slider.setCurrentMin(low);
        slider.resize(90, slider.height());
        slider.show();
    }
};

} // namespace

class TestDualSlider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
        g_pressGlobal = QPoint();
    }

    void heightAndHandles_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("1.0") << 1.0f;
        QTest::newRow("1.25") << 1.25f;
        QTest::newRow("1.5") << 1.5f;
    }
    void heightAndHandles()
    {
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        DualSlider slider;
        slider.setMinimum(-64);
        slider.setMaximum(320);
        const int H = int(408 * scale);
        QCOMPARE(slider.height(), H);
        QCOMPARE(slider.minimumHeight(), H);
        QCOMPARE(slider.upperHandle()->size(), QSize(int(36 * scale), int(7 * scale)));
        slider.setCurrentMin(-64);
        QCOMPARE(slider.lowerHandle()->y(), int(H - 12 * scale));
        QCOMPARE(slider.lowerHandle()->x(), int(6 * scale));
        slider.setCurrentMax(320);
        // The upper handle's bottom edge lies on y(320) = 12 × s.
        QCOMPARE(slider.upperHandle()->y(), int(H - (320 + 64 + 19) * scale));
        QVERIFY(qAbs(slider.upperHandle()->geometry().bottom() + 1 - 12 * scale) <= 1);
        QCOMPARE(slider.upperHandle()->cursor().shape(), Qt::SizeVerCursor);
        QVERIFY(slider.upperHandle()->styleSheet().startsWith(
            "background-color: #2dc273; border-top-right-radius: " + QString::number(4 * scale, 'g', 6) + "px;"));
        QVERIFY(slider.lowerHandle()->styleSheet().contains(QStringLiteral("border-bottom-left-radius")));
    }

    void settersClampIntoTheRange()
    {
        DualSlider slider;
        slider.setMinimum(-64);
        slider.setMaximum(320);
        QSignalSpy maxSpy(&slider, &DualSlider::currentMaxChanged);
        QSignalSpy minSpy(&slider, &DualSlider::currentMinChanged);
        slider.setCurrentMax(400);
        QCOMPARE(slider.currentMax(), 320);
        QCOMPARE(maxSpy.count(), 0);
        slider.setCurrentMax(100);
        QCOMPARE(slider.currentMax(), 100);
        QCOMPARE(maxSpy.count(), 0);
        slider.setCurrentMin(-100);
        QCOMPARE(slider.currentMin(), -64);
        QCOMPARE(minSpy.count(), 1);
        QCOMPARE(minSpy.at(0).at(0).toInt(), -64);
        slider.setCurrentMin(-64);
        QCOMPARE(minSpy.count(), 1);
        slider.setCurrentMin(1000);
        QCOMPARE(slider.currentMin(), 320); // setters do not keep min ≤ max
        QCOMPARE(minSpy.count(), 2);
    }

    void dragUpperHandle()
    {
        MapSlider m(0, 100);
        QSignalSpy maxSpy(&m.slider, &DualSlider::currentMaxChanged);
        press(m.slider.upperHandle());
        dragTo(m.slider, m.slider.upperHandle(), -20); // up 20 px: +20
        QCOMPARE(m.slider.currentMax(), 120);
        QCOMPARE(maxSpy.count(), 1);
        QCOMPARE(maxSpy.last().at(0).toInt(), 120);
        // Below the lower value it stops there.
        dragTo(m.slider, m.slider.upperHandle(), 500);
        QCOMPARE(m.slider.currentMax(), 0);
        QCOMPARE(maxSpy.last().at(0).toInt(), 0);
        const int emitted = maxSpy.count();
        dragTo(m.slider, m.slider.upperHandle(), 600); // no change
        QCOMPARE(maxSpy.count(), emitted);
        // Above the maximum it stops at the maximum.
        dragTo(m.slider, m.slider.upperHandle(), -1000);
        QCOMPARE(m.slider.currentMax(), 320);
        release(m.slider.upperHandle());
        const int count = maxSpy.count();
        dragTo(m.slider, m.slider.upperHandle(), 40); // released: nothing
        QCOMPARE(m.slider.currentMax(), 320);
        QCOMPARE(maxSpy.count(), count);
    }

    void dragLowerHandle()
    {
        MapSlider m(0, 100);
        QSignalSpy minSpy(&m.slider, &DualSlider::currentMinChanged);
        QSignalSpy maxSpy(&m.slider, &DualSlider::currentMaxChanged);
        press(m.slider.lowerHandle());
        dragTo(m.slider, m.slider.lowerHandle(), 30); // down 30 px: −30
        QCOMPARE(m.slider.currentMin(), -30);
        QCOMPARE(minSpy.count(), 1);
        dragTo(m.slider, m.slider.lowerHandle(), -900); // above the upper value
        QCOMPARE(m.slider.currentMin(), 100);
        dragTo(m.slider, m.slider.lowerHandle(), 900); // below the minimum
        QCOMPARE(m.slider.currentMin(), -64);
        QCOMPARE(minSpy.count(), 3);
        dragTo(m.slider, m.slider.lowerHandle(), 950);
        QCOMPARE(minSpy.count(), 3);
        QCOMPARE(maxSpy.count(), 0);
        release(m.slider.lowerHandle());
    }

    void dragStepsRoundToWholeUnits()
    {
        setUiScaleFactors(1.0f, 2.0f);
        MapSlider m(0, 100);
        press(m.slider.upperHandle());
        dragTo(m.slider, m.slider.upperHandle(), -5); // −2.5 units round half up to −2: 102
        QCOMPARE(m.slider.currentMax(), 102);
        dragTo(m.slider, m.slider.upperHandle(), 3); // 1.5 rounds to 2: 98
        QCOMPARE(m.slider.currentMax(), 98);
        dragTo(m.slider, m.slider.upperHandle(), -7); // −3.5 rounds to −3: 103
        QCOMPARE(m.slider.currentMax(), 103);
        release(m.slider.upperHandle());
    }

    void dragThroughTheWindow()
    {
        MapSlider m(0, 100);
        QVERIFY(QTest::qWaitForWindowExposed(&m.slider));
        QWindow* window = m.slider.windowHandle();
        const QPoint start = m.slider.upperHandle()->geometry().center();
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, start + QPoint(0, -10));
        QTRY_COMPARE(m.slider.currentMax(), 110);
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, -10));
        QTest::mouseMove(window, start + QPoint(0, -40));
        QCOMPARE(m.slider.currentMax(), 110);
    }

    void movesWithoutAPressChangeNothing()
    {
        MapSlider m(0, 100);
        QSignalSpy minSpy(&m.slider, &DualSlider::currentMinChanged);
        QSignalSpy maxSpy(&m.slider, &DualSlider::currentMaxChanged);
        dragTo(m.slider, m.slider.upperHandle(), -50);
        dragTo(m.slider, m.slider.lowerHandle(), 50);
        QCOMPARE(m.slider.currentMax(), 100);
        QCOMPARE(m.slider.currentMin(), 0);
        QCOMPARE(minSpy.count() + maxSpy.count(), 0);
    }

    void ticksPaintBesideTheTrack()
    {
        DualSlider slider;
        slider.setMinimum(-64);
        slider.setMaximum(320);
        for (int t : {-64, 0, 64, 128, 256, 320})
            slider.addTick(t);
        QCOMPARE(slider.ticks(), QVector<int>({-64, 0, 64, 128, 256, 320}));
        slider.resize(90, slider.height());
        QImage img(slider.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        slider.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const int H = slider.height();
        const int y0 = H - (128 + 64 + 12); // clear of both handles
        QCOMPARE(QColor(img.pixel(20, y0)), QColor(QStringLiteral("#56616f")));
        QCOMPARE(QColor(img.pixel(40, y0)), QColor(QStringLiteral("#16181e")));
        QCOMPARE(QColor(img.pixel(10, y0 + 3)), QColor(QStringLiteral("#16181e")));
        QCOMPARE(qAlpha(img.pixel(70, 2)), 0); // beside the track nothing but labels
    }

    void invertedRangeLaysOut()
    {
        DualSlider slider;
        slider.setMaximum(-100);
        slider.setMinimum(200);
        QCOMPARE(slider.height(), 0);
        slider.setCurrentMin(5);
        slider.setCurrentMax(5);
        slider.addTick(7);
        slider.resize(60, 1);
        QImage img(60, 1, QImage::Format_ARGB32_Premultiplied);
        slider.render(&img);
        QVERIFY(true);
    }
};

VXL_TEST_MAIN(TestDualSlider)
#include "tst_dualslider.moc"
