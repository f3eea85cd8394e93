#include "app/appstyle.h"
#include "testsupport.h"
#include "widgets/uiscale.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleHintReturnMask>
#include <QStyleOption>
#include <QStyleOptionFocusRect>

class TestAppStyle : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void smallIconsFollowTheScale_data()
    {
        QTest::addColumn<float>("dpi");
        QTest::addColumn<float>("user");
        QTest::addColumn<int>("size");
        QTest::newRow("100%") << 1.0f << 1.0f << 16;
        QTest::newRow("125%") << 1.0f << 1.25f << 20;
        QTest::newRow("150%") << 1.0f << 1.5f << 24;
        QTest::newRow("175%") << 1.0f << 1.75f << 28;
        QTest::newRow("200%") << 1.0f << 2.0f << 32;
        QTest::newRow("120 dpi screen at 125%") << 1.25f << 1.25f << 25; // 16 × 1.5625 = 25
        QTest::newRow("100 dpi screen") << float(100 / 96.0) << 1.0f << 16;
    }
    void smallIconsFollowTheScale()
    {
        QFETCH(float, dpi);
        QFETCH(float, user);
        QFETCH(int, size);
        setUiScaleFactors(dpi, user);
        AppStyle style;
        QCOMPARE(style.pixelMetric(QStyle::PM_SmallIconSize), size);
    }

    void metricsAndHints()
    {
        AppStyle style;
        QCOMPARE(style.pixelMetric(QStyle::PM_ScrollBarExtent), 0);
        QCOMPARE(style.styleHint(QStyle::SH_ListViewExpand_SelectMouseType), 3);
        QCOMPARE(style.styleHint(QStyle::SH_Menu_SubMenuSloppySelectOtherActions), 0);
        QCOMPARE(style.styleHint(QStyle::SH_Menu_SubMenuSloppyCloseTimeout), 200);
        QCOMPARE(style.styleHint(QStyle::SH_Menu_SubMenuDontStartSloppyOnLeave), 1);
        QCOMPARE(style.styleHint(QStyle::SH_TextControl_FocusIndicatorTextCharFormat), 0);
        // Anything else comes from the base style.
        QCOMPARE(style.pixelMetric(QStyle::PM_ButtonMargin), style.baseStyle()->pixelMetric(QStyle::PM_ButtonMargin));
        QCOMPARE(style.styleHint(QStyle::SH_ToolTipLabel_Opacity),
                 style.baseStyle()->styleHint(QStyle::SH_ToolTipLabel_Opacity));
    }

    void tooltipMaskCutsEachCorner()
    {
        AppStyle style;
        QStyleOption opt;
        opt.rect = QRect(0, 0, 20, 10);
        QStyleHintReturnMask mask;
        QCOMPARE(style.styleHint(QStyle::SH_ToolTip_Mask, &opt, nullptr, &mask), 1);
        const QRegion& r = mask.region;
        for (QPoint out : {QPoint(0, 0), QPoint(1, 1), QPoint(19, 0), QPoint(18, 1), QPoint(0, 9), QPoint(19, 9),
                           QPoint(1, 8), QPoint(18, 8), QPoint(20, 5)})
            QVERIFY2(!r.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));
        for (QPoint in : {QPoint(4, 0), QPoint(1, 2), QPoint(0, 4), QPoint(2, 1), QPoint(15, 0), QPoint(19, 5),
                          QPoint(10, 9), QPoint(17, 8), QPoint(18, 7)})
            QVERIFY2(r.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
        // Without a mask record the hint still answers 1.
        QCOMPARE(style.styleHint(QStyle::SH_ToolTip_Mask, &opt, nullptr, nullptr), 1);
    }

    void focusRectAndTipPanelDrawNothing_data()
    {
        QTest::addColumn<int>("element");
        QTest::newRow("focus rect") << int(QStyle::PE_FrameFocusRect);
        QTest::newRow("tooltip panel") << int(QStyle::PE_PanelTipLabel);
    }
    void focusRectAndTipPanelDrawNothing()
    {
        QFETCH(int, element);
        AppStyle style;
        QPushButton button;
        QStyleOptionFocusRect opt;
        opt.initFrom(&button);
        opt.rect = QRect(0, 0, 40, 20);
        opt.backgroundColor = Qt::white;
        opt.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        opt.palette.setColor(QPalette::ToolTipBase, Qt::red);
        auto paint = [&](const QStyle* s) {
            QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            s->drawPrimitive(QStyle::PrimitiveElement(element), &opt, &p, &button);
            p.end();
            return img;
        };
        QImage blank(40, 20, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        // The base style does draw these, so an empty result is the proxy's doing.
        QVERIFY(paint(style.baseStyle()) != blank);
        QCOMPARE(paint(&style), blank);
    }

    void otherPrimitivesReachTheBaseStyle()
    {
        AppStyle style;
        QPushButton button;
        QStyleOption opt;
        opt.initFrom(&button);
        opt.rect = QRect(0, 0, 40, 20);
        auto paint = [&](const QStyle* s) {
            QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            s->drawPrimitive(QStyle::PE_FrameLineEdit, &opt, &p, &button);
            p.end();
            return img;
        };
        QCOMPARE(paint(&style), paint(style.baseStyle()));
    }
};

VXL_TEST_MAIN(TestAppStyle)
#include "tst_appstyle.moc"
