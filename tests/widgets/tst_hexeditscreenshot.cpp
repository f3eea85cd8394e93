// What the hex editor really puts on screen: 64 bytes, some changed, a
// selection and the focused cursor, grabbed from the window system (under
// Xvfb this is the X server's own picture of the window).

#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/qhexedit.h"

#include <QApplication>
#include <QScreen>

namespace {

// Share of the rectangle's pixels that have exactly this colour.
double share(const QImage& img, const QRect& rect, const QColor& color)
{
    const QRect r = rect.intersected(img.rect());
    if (r.isEmpty())
        return 0.0;
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() == color.rgb())
                ++hits;
    return double(hits) / (r.width() * r.height());
}

} // namespace

class TestHexEditScreenshot : public QObject
{
    Q_OBJECT

    QImage grabViewport(QHexEdit& edit)
    {
        QWidget* vp = edit.viewport();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const QPoint at = vp->mapTo(&edit, QPoint(0, 0));
            return edit.screen()->grabWindow(edit.winId(), at.x(), at.y(), vp->width(), vp->height()).toImage();
        }
        return vp->grab().toImage();
    }

private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }

    void columnsColoursSelectionAndCursor()
    {
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        QByteArray data;
        for (int i = 0; i < 64; ++i)
            data.append(char('A' + i % 26));
        edit.setData(data);
        edit.replace(5, 'x');  // changed bytes on row 0
        edit.replace(6, 'y');
        edit.resetSelection(2 * 20); // bytes 20 .. 25 on row 1
        edit.setSelection(2 * 26);
        edit.setCursorPosition(2 * 40); // byte 40, row 2, column 8
        edit.resize(640, 220);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        QTRY_VERIFY(edit.hasFocus());

        const QFontMetrics fm(edit.font());
        const int cw = fm.horizontalAdvance(QLatin1Char('2'));
        const int ch = fm.height();
        const int sub = ch / 5;
        const int hexX = cw / 2 + 4 * cw + cw;
        const int asciiX = hexX + 47 * cw + 2 * cw;
        const QColor green(Qt::green);
        const QRect cursor(hexX + 8 * 3 * cw, 3 * ch + ch / 7, cw, ch / 7);

        QImage img;
        QTRY_VERIFY_WITH_TIMEOUT((img = grabViewport(edit), share(img, cursor, green) > 0.9), 3000);

        // Address column on its area colour, left of the hex column.
        const QColor area = edit.addressAreaColor();
        QCOMPARE(share(img, QRect(1, 0, 2, img.height()), area), 1.0);
        QCOMPARE(share(img, QRect(hexX - cw, 0, cw / 2, img.height()), area), 1.0);
        QCOMPARE(share(img, QRect(cw / 2, 0, 4 * cw, ch), area) < 1.0, true); // an address is drawn
        QVERIFY(share(img, QRect(hexX + 1, 0, cw, img.height()), area) < 0.05);

        // The line between hex and ASCII, full height.
        QCOMPARE(share(img, QRect(asciiX - cw, 0, 1, img.height()), QColor(QStringLiteral("#373f49"))), 1.0);

        // Changed bytes (5 and 6) in both columns; an unchanged one without.
        const QColor changed(255, 255, 153);
        const QRect byte5(hexX + 5 * 3 * cw - cw, sub, 3 * cw, ch);
        QVERIFY(share(img, byte5, changed) > 0.5);
        QVERIFY(share(img, QRect(asciiX + 5 * cw, sub, 2 * cw, ch), changed) > 0.5);
        QCOMPARE(share(img, QRect(hexX + 10 * 3 * cw - cw, sub, 3 * cw, ch), changed), 0.0);

        // The selection in the palette's highlight colour, on row 1.
        const QColor highlight = edit.palette().color(QPalette::Highlight);
        QVERIFY(share(img, QRect(hexX + 4 * 3 * cw, ch + sub, 2 * 3 * cw, ch), highlight) > 0.5);
        QVERIFY(share(img, QRect(asciiX + 4 * cw, ch + sub, 6 * cw, ch), highlight) > 0.5);
        QCOMPARE(share(img, QRect(hexX + 12 * 3 * cw, ch + sub, 2 * cw, ch), highlight), 0.0);

        // The cursor: a green underline under byte 40, and nowhere else.
        QVERIFY(share(img, cursor, green) > 0.9);
        QCOMPARE(share(img, QRect(hexX + 2 * 3 * cw, 3 * ch + ch / 7, cw, ch / 7), green), 0.0);
    }
};

VXL_TEST_MAIN(TestHexEditScreenshot)
#include "tst_hexeditscreenshot.moc"
