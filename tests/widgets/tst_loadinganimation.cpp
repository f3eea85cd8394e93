#include "testmetatypes.h"
#include "testsupport.h"
#include "widgets/loadinganimation.h"
#include "widgets/loadinganimation2.h"
#include "widgets/loadinganimation3.h"
#include "widgets/loadinganimation4.h"
#include "widgets/twohalfeasing.h"

#include <QPropertyAnimation>
#include <QSignalSpy>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_loadinganimation {

namespace {

QImage paintOf(QWidget& w)
{
    QImage img(w.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_ARGB32);
}

QRect boxOf(const QImage& img, const QColor& c)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) == 255 && QColor(px).rgb() == c.rgb())
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

class TestLoadingAnimation : public QObject
{
    Q_OBJECT
private slots:
    void twoHalfEasing_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("eased");
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.25") << 0.25 << 0.4375;
        QTest::newRow("0.5") << 0.5 << 0.5;
        QTest::newRow("0.75") << 0.75 << 0.9375;
        QTest::newRow("1") << 1.0 << 1.0;
    }
    void twoHalfEasing()
    {
        QFETCH(double, progress);
        QFETCH(double, eased);
        QCOMPARE(::twoHalfEasing(progress), eased);
    }

    void timings()
    {
        LoadingAnimation ring;
        QCOMPARE(ring.animation()->duration(), 1500);
        QCOMPARE(ring.animation()->startValue().toDouble(), 360.0);
        QCOMPARE(ring.animation()->endValue().toDouble(), 0.0);
        QCOMPARE(ring.animation()->loopCount(), -1);
        QCOMPARE(ring.animation()->propertyName(), QByteArray("currentAngle"));
        QCOMPARE(ring.animation()->state(), QAbstractAnimation::Running);

        LoadingAnimation2 bars;
        QCOMPARE(bars.animation()->duration(), 1000);
        QCOMPARE(bars.animation()->endValue().toDouble(), 6.28);
        QCOMPARE(bars.animation()->propertyName(), QByteArray("currentProgress"));

        LoadingAnimation4 bar;
        QCOMPARE(bar.animation()->duration(), 3000);
        QCOMPARE(bar.animation()->currentTime(), 0);
        bar.animation()->pause();
        bar.animation()->setCurrentTime(750); // progress 0.25
        QCOMPARE(bar.getCurrentOffset(), 0.875);
    }

    void pillStartsOnItsWayBack()
    {
        LoadingAnimation3 pill;
        QPropertyAnimation* a = pill.animation();
        QCOMPARE(a->duration(), 2000);
        QCOMPARE(a->loopCount(), -1);
        QCOMPARE(a->currentTime(), 1200);
        const double atStart = pill.getCurrentOffset();
        // 0.5 + 0.5 × OutCubic(0.2) = 0.744 → 1 − 0.244 / 0.5
        QVERIFY(qAbs(atStart - 0.512) < 1e-9);
        a->pause();
        a->setCurrentTime(1300);
        QVERIFY(pill.getCurrentOffset() < atStart);
        a->setCurrentTime(500); // progress 0.25 → eased 0.4375
        QCOMPARE(pill.getCurrentOffset(), 0.875);
        a->setCurrentTime(1000);
        QCOMPARE(pill.getCurrentOffset(), 1.0);
    }

    void pillGeometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("start") << QSize(120, 20) << 0.0 << 0 << 20;
        QTest::newRow("end") << QSize(120, 20) << 1.0 << 100 << 119;
        // p = 160 × 0.5 = 80: left 80 − 40 − 20, right 80 + 20
        QTest::newRow("middle") << QSize(120, 20) << 0.5 << 20 << 100;
    }
    void pillGeometry()
    {
        QFETCH(QSize, size);
        QFETCH(double, offset);
        QFETCH(int, left);
        QFETCH(int, right);
        const QRect r(QPoint(0, 0), size);
        const QRect pill = LoadingAnimation3::pillRect(r, r, offset);
        QCOMPARE(pill.left(), left);
        QCOMPARE(pill.right(), right);
        QCOMPARE(pill.top(), 0);
        QCOMPARE(pill.height(), size.height());

        LoadingAnimation3 w;
        w.animation()->pause();
        w.resize(size);
        w.setCurrentOffset(offset);
        const QImage img = paintOf(w);
        const QColor blue(QStringLiteral("#228bf6"));
        const int mid = size.height() / 2;
        QCOMPARE(QColor(img.pixel((left + right) / 2, mid)), blue);
        const QRect painted = boxOf(img, blue);
        QVERIFY(qAbs(painted.left() - left) <= 1);
        QVERIFY(qAbs(painted.right() - right) <= 1);
        // The track shows beside the pill.
        const int outside = left > 30 ? 10 : size.width() - 10;
        QCOMPARE(QColor(img.pixel(outside, mid)), QColor(QStringLiteral("#363c47")));
    }

    void barGeometry()
    {
        const QRect r(0, 0, 300, 4);
        // m = 16: at 0 the bar spans 0..16, at 1 it ends at the last column.
        QRect bar = LoadingAnimation4::barRect(r, r, 0.0);
        QCOMPARE(bar.left(), 0);
        QCOMPARE(bar.right(), 16);
        bar = LoadingAnimation4::barRect(r, r, 1.0);
        QCOMPARE(bar.left(), 284);
        QCOMPARE(bar.right(), 299);

        LoadingAnimation4 w;
        w.animation()->pause();
        w.resize(300, 4);
        w.setCurrentOffset(0.5); // p = 200: 200 − 100 − 16 … 216
        const QImage img = paintOf(w);
        QCOMPARE(boxOf(img, QColor(QStringLiteral("#228bf6"))), QRect(84, 0, 133, 4));
        QCOMPARE(qAlpha(img.pixel(10, 2)), 0); // no track
    }

    void barsPulse()
    {
        LoadingAnimation2 w;
        w.animation()->pause();
        w.resize(100, 40);
        w.setCurrentProgress(1.57); // s_i = (0.5 × sin(offset_i) + 1) × 10
        const QImage img = paintOf(w);
        const QColor blue(QStringLiteral("#228bf6"));
        // Heights h − 2s: 40 − 20, 40 − 29.51, 40 − 25.88, 40 − 29.51, 40 − 20; tops int(s).
        const int heights[5] = {20, 10, 14, 10, 20};
        const int tops[5] = {10, 14, 12, 14, 10};
        for (int i = 0; i < 5; ++i) {
            const QRect b = boxOf(img.copy(20 * i, 0, 10, 40), blue);
            QVERIFY2(qAbs(b.height() - heights[i]) <= 2, qPrintable(QString::number(b.height())));
            QVERIFY2(qAbs(b.top() - tops[i]) <= 2, qPrintable(QString::number(b.top())));
            QVERIFY(b.width() >= 8 && b.width() <= 10);
        }
        // Nothing beyond the fifth bar.
        QVERIFY(boxOf(img.copy(90, 0, 10, 40), blue).isEmpty());
    }

    void ringFadesAroundTheCircle()
    {
        LoadingAnimation w;
        w.animation()->pause();
        w.resize(40, 40);
        w.setCurrentAngle(0.0);
        const QImage img = paintOf(w);
        QCOMPARE(qAlpha(img.pixel(20, 20)), 0); // the hole
        QCOMPARE(qAlpha(img.pixel(1, 1)), 0);   // outside the ring
        // Just above the head (angle 0, pointing right) is bright, just below faint.
        QVERIFY(qAlpha(img.pixel(37, 18)) > 100);
        QVERIFY(qAlpha(img.pixel(37, 22)) < 30);
    }

    void hiddenAnimationsPauseExceptTheBars()
    {
        QWidget window;
        window.resize(200, 200);
        auto* ring = new LoadingAnimation(&window);
        auto* bars = new LoadingAnimation2(&window);
        auto* pill = new LoadingAnimation3(&window);
        auto* bar = new LoadingAnimation4(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QWidget*> pausing = {ring, pill, bar};
        const QList<QPropertyAnimation*> anims = {ring->animation(), pill->animation(), bar->animation()};
        for (QWidget* w : pausing)
            w->hide();
        QList<int> times;
        for (QPropertyAnimation* a : anims) {
            QCOMPARE(a->state(), QAbstractAnimation::Paused);
            times << a->currentTime();
        }
        // Let time pass by the bars' own ticks.
        QSignalSpy ticks(bars->animation(), &QVariantAnimation::valueChanged);
        const int barsBefore = bars->animation()->currentTime();
        QTRY_VERIFY(ticks.count() >= 5);
        QCOMPARE(bars->animation()->state(), QAbstractAnimation::Running);
        QVERIFY(bars->animation()->currentTime() != barsBefore);
        for (int i = 0; i < anims.size(); ++i)
            QCOMPARE(anims[i]->currentTime(), times[i]);
        for (QWidget* w : pausing)
            w->show();
        for (int i = 0; i < anims.size(); ++i) {
            QCOMPARE(anims[i]->state(), QAbstractAnimation::Running);
            QCOMPARE(anims[i]->currentTime(), times[i]); // resumes where it stopped
        }
        bars->hide();
        QCOMPARE(bars->animation()->state(), QAbstractAnimation::Running);
    }

    void tinySizesPaintWithoutFailing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("0 x 0") << QSize(0, 0) << QMargins();
        QTest::newRow("1 x 1") << QSize(1, 1) << QMargins();
        QTest::newRow("narrow and tall") << QSize(4, 20) << QMargins();
        QTest::newRow("empty contents") << QSize(10, 10) << QMargins(5, 5, 5, 5);
        QTest::newRow("margins wider than the widget") << QSize(6, 6) << QMargins(5, 5, 5, 5);
    }
    void tinySizesPaintWithoutFailing()
    {
        QFETCH(QSize, size);
        QFETCH(QMargins, margins);
        LoadingAnimation a;
        LoadingAnimation2 b;
        LoadingAnimation3 c;
        LoadingAnimation4 d;
        for (QWidget* w : QList<QWidget*>{&a, &b, &c, &d}) {
            w->setContentsMargins(margins);
            w->resize(size);
            for (double v : {0.0, 0.5, 1.0}) {
                w->setProperty("currentOffset", v);
                paintOf(*w);
            }
        }
        // Where the contents are narrower than the pill, nothing is drawn beside the track.
        const QRect none = LoadingAnimation3::pillRect(QRect(0, 0, 4, 20), QRect(0, 0, 4, 20), 0.5);
        QVERIFY(none.width() <= 0 || QRect(0, 0, 4, 20).contains(none));
    }
};

} // namespace tst_loadinganimation

VXL_TEST_MAIN(tst_loadinganimation::TestLoadingAnimation)
#include "tst_loadinganimation.moc"
