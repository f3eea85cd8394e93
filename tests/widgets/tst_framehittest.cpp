#include "testsupport.h"
#include "widgets/framehittest.h"

Q_DECLARE_METATYPE(FrameZone)

class TestFrameHitTest : public QObject
{
    Q_OBJECT
private slots:
    void zones_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("resizeZones");
        QTest::addColumn<bool>("h");
        QTest::addColumn<bool>("v");
        QTest::addColumn<bool>("caption");
        QTest::addColumn<int>("allowance");
        QTest::addColumn<FrameZone>("zone");
        const QRect w(100, 200, 400, 300); // x 100..499, y 200..499
        // Bands of 4 pixels at scale 1.
        QTest::newRow("left band") << w << QPoint(103, 350) << 1.0f << true << true << true << true << 114 << FrameLeft;
        QTest::newRow("just inside") << w << QPoint(104, 350) << 1.0f << true << true << true << true << 114 << FrameNone;
        QTest::newRow("right band") << w << QPoint(496, 350) << 1.0f << true << true << true << true << 114 << FrameRight;
        QTest::newRow("right edge is outside") << w << QPoint(500, 350) << 1.0f << true << true << true << true << 114 << FrameNone;
        QTest::newRow("bottom band") << w << QPoint(300, 499) << 1.0f << true << true << true << true << 114 << FrameBottom;
        QTest::newRow("top band over caption") << w << QPoint(200, 201) << 1.0f << true << true << true << true << 114 << FrameTop;
        QTest::newRow("top-left") << w << QPoint(100, 200) << 1.0f << true << true << true << true << 114 << FrameTopLeft;
        QTest::newRow("top-right") << w << QPoint(499, 203) << 1.0f << true << true << true << true << 114 << FrameTopRight;
        QTest::newRow("bottom-left") << w << QPoint(102, 497) << 1.0f << true << true << true << true << 114 << FrameBottomLeft;
        QTest::newRow("bottom-right") << w << QPoint(499, 499) << 1.0f << true << true << true << true << 114 << FrameBottomRight;
        QTest::newRow("bands at 1.5 are 6 wide") << w << QPoint(105, 350) << 1.5f << true << true << true << true << 114 << FrameLeft;
        // Fixed sizes.
        QTest::newRow("fixed: no band") << w << QPoint(100, 350) << 1.0f << true << false << false << true << 114 << FrameNone;
        QTest::newRow("fixed: corner is caption") << w << QPoint(101, 201) << 1.0f << true << false << false << true << 114 << FrameCaption;
        QTest::newRow("fixed width: no left") << w << QPoint(101, 350) << 1.0f << true << false << true << true << 114 << FrameNone;
        QTest::newRow("fixed width: top") << w << QPoint(101, 201) << 1.0f << true << false << true << true << 114 << FrameTop;
        QTest::newRow("fixed width: bottom, no corner") << w << QPoint(499, 499) << 1.0f << true << false << true << true << 114 << FrameBottom;
        // A window without resize zones (a fixed dialog).
        QTest::newRow("not resizable") << w << QPoint(100, 350) << 1.0f << false << true << true << true << 76 << FrameNone;
        // Caption and the button strip.
        QTest::newRow("caption") << w << QPoint(300, 220) << 1.0f << true << true << true << true << 114 << FrameCaption;
        QTest::newRow("below the caption") << w << QPoint(300, 238) << 1.0f << true << true << true << true << 114 << FrameNone;
        QTest::newRow("caption's last row") << w << QPoint(300, 237) << 1.0f << true << true << true << true << 114 << FrameCaption;
        QTest::newRow("button strip 114") << w << QPoint(386, 220) << 1.0f << true << true << true << true << 114 << FrameNone;
        QTest::newRow("left of the strip") << w << QPoint(385, 220) << 1.0f << true << true << true << true << 114 << FrameCaption;
        QTest::newRow("dialog strip 76") << w << QPoint(423, 220) << 1.0f << false << true << true << true << 76 << FrameCaption;
        QTest::newRow("dialog strip 76, inside") << w << QPoint(424, 220) << 1.0f << false << true << true << true << 76 << FrameNone;
        QTest::newRow("caption at 1.5") << w << QPoint(300, 256) << 1.5f << true << true << true << true << 114 << FrameCaption;
        QTest::newRow("strip at 1.5") << w << QPoint(330, 220) << 1.5f << true << true << true << true << 114 << FrameNone;
        // No title: no caption, bands stay.
        QTest::newRow("no caption") << w << QPoint(300, 220) << 1.0f << true << true << true << false << 76 << FrameNone;
        QTest::newRow("no caption, band") << w << QPoint(100, 350) << 1.0f << true << true << true << false << 76 << FrameLeft;
        // A tiny window: the later test wins.
        const QRect tiny(0, 0, 6, 6);
        QTest::newRow("tiny: right over left") << tiny << QPoint(3, 3) << 1.0f << true << true << false << true << 114 << FrameRight;
        QTest::newRow("tiny: top over bottom") << tiny << QPoint(3, 3) << 1.0f << true << false << true << true << 114 << FrameTop;
        QTest::newRow("tiny: corner over edges") << tiny << QPoint(3, 3) << 1.0f << true << true << true << true << 114 << FrameTopRight;
    }
    void zones()
    {
        QFETCH(QRect, window);
        QFETCH(QPoint, point);
        QFETCH(float, scale);
        QFETCH(bool, resizeZones);
        QFETCH(bool, h);
        QFETCH(bool, v);
        QFETCH(bool, caption);
        QFETCH(int, allowance);
        QFETCH(FrameZone, zone);
        FrameHitInput in;
        in.window = window;
        in.point = point;
        in.scale = scale;
        in.resizeZones = resizeZones;
        in.horizontallyResizable = h;
        in.verticallyResizable = v;
        in.captionEnabled = caption;
        in.buttonAllowance = allowance;
        QCOMPARE(int(frameHitTest(in)), int(zone));
    }

    void captionOffsetMovesTheBand()
    {
        FrameHitInput in;
        in.window = QRect(0, 0, 800, 600);
        in.captionOffset = 8;
        in.resizeZones = false;
        in.point = QPoint(300, 5);
        QCOMPARE(frameHitTest(in), FrameNone);
        in.point = QPoint(300, 45);
        QCOMPARE(frameHitTest(in), FrameCaption);
        in.point = QPoint(300, 46);
        QCOMPARE(frameHitTest(in), FrameNone);
    }
};

VXL_TEST_MAIN(TestFrameHitTest)
#include "tst_framehittest.moc"
