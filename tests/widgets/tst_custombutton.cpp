#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

QPixmap solid(const QColor& c, int size = 16)
{
    QPixmap pm(size, size);
    pm.fill(c);
    return pm;
}

// The button painted over a transparent image, without any window background,
// so that probes see exactly what the button draws.
QImage paintOf(CustomButton& b)
{
    QImage img(b.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    b.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Bounding box of the pixels whose colour is close to c (any alpha above 0).
QRect boxOf(const QImage& img, const QColor& c)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = img.pixel(x, y);
            if (qAlpha(px) > 40 && qAbs(qRed(px) - c.red()) < 60 && qAbs(qGreen(px) - c.green()) < 60
                && qAbs(qBlue(px) - c.blue()) < 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

void enter(QWidget& w)
{
    QEvent e(QEvent::Enter);
    QCoreApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

} // namespace

class TestCustomButton : public QObject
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
    }

    void pixmapChoice_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("withHover");
        QTest::addColumn<bool>("withChecked");
        QTest::addColumn<QColor>("expected");
        const QColor normal(255, 0, 0), hover(0, 0, 255), checkedC(0, 255, 0);
        QTest::newRow("normal") << true << false << false << true << true << normal;
        QTest::newRow("hovered") << true << false << true << true << true << hover;
        QTest::newRow("checked, both pixmaps") << true << true << false << true << true << hover;
        QTest::newRow("checked, only checked pixmap") << true << true << false << false << true << checkedC;
        QTest::newRow("checked and hovered, only checked pixmap") << true << true << true << false << true << checkedC;
        QTest::newRow("checked, only hover pixmap") << true << true << false << true << false << hover;
        QTest::newRow("disabled hovered") << false << false << true << true << true << normal;
        QTest::newRow("disabled checked") << false << true << true << true << true << checkedC;
    }
    void pixmapChoice()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(bool, hovered);
        QFETCH(bool, withHover);
        QFETCH(bool, withChecked);
        QFETCH(QColor, expected);
        CustomButton b;
        b.resize(40, 40);
        b.setIconSize(QSize(16, 16));
        b.setCheckable(true);
        b.setPixmap(solid(QColor(255, 0, 0)));
        if (withHover)
            b.setHoverPixmap(solid(QColor(0, 0, 255)));
        if (withChecked)
            b.setCheckedPixmap(solid(QColor(0, 255, 0)));
        b.setChecked(checked);
        b.setEnabled(enabled);
        if (hovered)
            enter(b);
        const QRgb px = paintOf(b).pixel(20, 20);
        QCOMPARE(QColor(qRed(px), qGreen(px), qBlue(px)), expected);
        QCOMPARE(qAlpha(px), enabled ? 255 : 89);
    }

    void disabledPixmapKeepsAThirdOfItsAlpha_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("expected");
        QTest::newRow("255") << 255 << 89;
        QTest::newRow("200") << 200 << 70;
        QTest::newRow("100") << 100 << 35;
    }
    void disabledPixmapKeepsAThirdOfItsAlpha()
    {
        QFETCH(int, alpha);
        QFETCH(int, expected);
        CustomButton b;
        b.resize(32, 32);
        b.setIconSize(QSize(16, 16));
        b.setPixmap(solid(QColor(255, 255, 255, alpha)));
        b.setEnabled(false);
        const QRgb px = paintOf(b).pixel(16, 16);
        // Premultiplied storage rounds the colour, never the alpha.
        QCOMPARE(qAlpha(px), expected);
    }

    void disabledTextNeverTakesTheHoverColour()
    {
        CustomButton b;
        b.resize(120, 40);
        b.setText(QStringLiteral("WWWW"));
        b.setTextColor(QColor(0, 255, 0));
        b.setHoverTextColor(QColor(0, 0, 255));
        enter(b);
        QVERIFY(!boxOf(paintOf(b), QColor(0, 0, 255)).isEmpty());
        b.setEnabled(false);
        const QImage img = paintOf(b);
        QVERIFY(boxOf(img, QColor(0, 0, 255)).isEmpty());
        QVERIFY(!boxOf(img, QColor(0, 255, 0)).isEmpty());
    }

    void indicatorBar_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRect>("bar");
        // 60 × 30 button.
        QTest::newRow("left at 1.0") << 1.0f << int(Qt::AlignLeft) << QRect(0, 0, 3, 30);
        QTest::newRow("left at 1.5") << 1.5f << int(Qt::AlignLeft) << QRect(0, 0, 4, 30);
        QTest::newRow("top at 1.0") << 1.0f << int(Qt::AlignTop) << QRect(0, 0, 60, 3);
        QTest::newRow("bottom at 1.0") << 1.0f << int(Qt::AlignBottom) << QRect(0, 27, 60, 3);
        QTest::newRow("bottom at 1.75") << 1.75f << int(Qt::AlignBottom) << QRect(0, 24, 60, 5);
        QTest::newRow("right draws none") << 1.0f << int(Qt::AlignRight) << QRect();
    }
    void indicatorBar()
    {
        QFETCH(float, scale);
        QFETCH(int, alignment);
        QFETCH(QRect, bar);
        setUiScaleFactors(1.0f, scale);
        const QColor colour(255, 0, 255);
        CustomButton b;
        b.resize(60, 30);
        b.setCheckable(true);
        b.setIndicatorVisible(true);
        b.setIndicatorColor(colour);
        b.setIndicatorAlignment(Qt::Alignment(alignment));
        QVERIFY(boxOf(paintOf(b), colour).isEmpty());
        b.setChecked(true);
        QCOMPARE(boxOf(paintOf(b), colour), bar);
        b.setIndicatorVisible(false);
        QVERIFY(boxOf(paintOf(b), colour).isEmpty());
    }

    void verticalOffsetMovesTextOnlyWhenCentred_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("textShift");
        QTest::newRow("centre") << int(Qt::AlignCenter) << 6;
        QTest::newRow("left") << int(Qt::AlignLeft) << 0;
        QTest::newRow("right") << int(Qt::AlignRight) << 0;
    }
    void verticalOffsetMovesTextOnlyWhenCentred()
    {
        QFETCH(int, alignment);
        QFETCH(int, textShift);
        const QColor text(0, 255, 0), icon(255, 0, 0);
        CustomButton b;
        b.resize(160, 50);
        b.setIconSize(QSize(16, 16));
        b.setPixmap(solid(icon));
        b.setText(QStringLiteral("WWW"));
        b.setTextColor(text);
        b.setContentAlignment(Qt::Alignment(alignment));
        const QImage before = paintOf(b);
        b.setVerticalOffset(6);
        const QImage after = paintOf(b);
        QCOMPARE(boxOf(after, icon), boxOf(before, icon).translated(0, 6));
        QCOMPARE(boxOf(after, text), boxOf(before, text).translated(0, textShift));
    }

    void placementOfIconAndText()
    {
        const QColor text(0, 255, 0), icon(255, 0, 0);
        CustomButton b;
        b.resize(160, 40);
        b.setIconSize(QSize(16, 16));
        b.setPixmap(solid(icon));
        b.setText(QStringLiteral("WWW"));
        b.setTextColor(text);
        b.setSpacing(4);

        b.setContentAlignment(Qt::AlignLeft);
        QImage img = paintOf(b);
        QCOMPARE(boxOf(img, icon), QRect(0, 12, 16, 16));
        QVERIFY(boxOf(img, text).left() >= 20);

        b.setContentAlignment(Qt::AlignRight);
        img = paintOf(b);
        QCOMPARE(boxOf(img, icon), QRect(144, 12, 16, 16));
        QVERIFY(boxOf(img, text).right() < 144);

        // Centred: icon and text together in the middle.
        b.setContentAlignment(Qt::AlignCenter);
        img = paintOf(b);
        const QRect both = boxOf(img, icon) | boxOf(img, text);
        QVERIFY(qAbs((both.left() + both.right()) / 2 - 80) <= 3);

        // Vertical: icon above the text, centred.
        b.setOrientation(Qt::Vertical);
        b.resize(80, 60);
        img = paintOf(b);
        QVERIFY(boxOf(img, icon).bottom() < boxOf(img, text).top());
        QCOMPARE(boxOf(img, icon).left(), 32);
    }

    void textAloneAndPixmapAloneAreCentred()
    {
        CustomButton b;
        b.resize(100, 40);
        b.setText(QStringLiteral("WW"));
        b.setTextColor(QColor(0, 255, 0));
        QRect t = boxOf(paintOf(b), QColor(0, 255, 0));
        QVERIFY(qAbs(t.center().x() - 50) <= 2);

        CustomButton p;
        p.resize(100, 40);
        p.setIconSize(QSize(16, 16));
        p.setPixmap(solid(Qt::red));
        QCOMPARE(boxOf(paintOf(p), Qt::red), QRect(42, 12, 16, 16));
    }

    void rightWithVerticalPlacesAsLeft()
    {
        auto make = [](CustomButton& b, Qt::Alignment a) {
            b.resize(120, 60);
            b.setIconSize(QSize(16, 16));
            b.setPixmap(solid(Qt::red));
            b.setText(QStringLiteral("Wide"));
            b.setOrientation(Qt::Vertical);
            b.setContentAlignment(a);
        };
        CustomButton right, left;
        make(right, Qt::AlignRight);
        make(left, Qt::AlignLeft);
        QCOMPARE(paintOf(right), paintOf(left));
        QCOMPARE(boxOf(paintOf(right), Qt::red).left(), 0);
    }

    void iconScalesWithTheUiScale()
    {
        setUiScaleFactors(1.0f, 1.5f);
        CustomButton b;
        b.resize(60, 60);
        b.setIconSize(QSize(16, 16));
        b.setPixmap(solid(Qt::red));
        QCOMPARE(boxOf(paintOf(b), Qt::red), QRect(18, 18, 24, 24));
    }

    void enterAndLeaveEmitHovered()
    {
        CustomButton b;
        QSignalSpy spy(&b, &CustomButton::hovered);
        enter(b);
        QVERIFY(b.isHovered());
        leave(b);
        QVERIFY(!b.isHovered());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
    }

    void checkedPropertyFollowsToggles()
    {
        CustomButton b;
        b.setCheckable(true);
        b.setChecked(true);
        QCOMPARE(b.property("checked").toString(), QStringLiteral("true"));
        b.toggle();
        QCOMPARE(b.property("checked").toString(), QStringLiteral("false"));
        QCOMPARE(b.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b.font().pixelSize(), 16);
        QCOMPARE(b.font().weight(), int(QFont::Bold));
    }

    void sizeHintIsThePushButtonsAtTheScreenFactor()
    {
        CustomButton b;
        b.setText(QStringLiteral("Browse..."));
        QPushButton plain;
        plain.setFont(b.font());
        plain.setStyleSheet(b.styleSheet());
        plain.setText(b.text());
        QCOMPARE(b.sizeHint(), plain.sizeHint());
        QCOMPARE(b.minimumSizeHint(), plain.minimumSizeHint());
    }
};

VXL_TEST_MAIN(TestCustomButton)
#include "tst_custombutton.moc"
