// What the hex editor really puts on screen: 64 bytes, some changed, a
// selection and the focused cursor, grabbed from the window system (under
// Xvfb this is the X server's own picture of the window).

#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/qhexedit.h"

#include <QApplication>
#include <QScreen>

#include <cmath>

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

// Where the columns of an editor with 4 address digits and 16 bytes a row
// lie: character width and height, the selection offset, the x of the hex
// and of the ASCII column.
struct Cells
{
    int cw;
    int ch;
    int sub;
    int hexX;
    int asciiX;
};

Cells cellsOf(const QHexEdit& edit)
{
    const QFontMetrics fm(edit.font());
    const int cw = fm.horizontalAdvance(QLatin1Char('2'));
    const int ch = fm.height();
    const int hexX = cw / 2 + 4 * cw + cw;
    return {cw, ch, ch / 5, hexX, hexX + 47 * cw + 2 * cw};
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    auto lum = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = lum(a);
    const double lb = lum(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The pixel of the rectangle that stands out most from the background.
QColor strongestInk(const QImage& img, const QRect& rect, const QColor& background)
{
    QColor best = background;
    const QRect r = rect.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (contrast(img.pixelColor(x, y), background) > contrast(best, background))
                best = img.pixelColor(x, y);
    return best;
}

} // namespace

class TestHexEditScreenshot : public QObject
{
    Q_OBJECT

    // Shows the editor as a focused top-level window.
    bool showFocused(QHexEdit& edit)
    {
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            return false;
        edit.activateWindow();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        return QTest::qWaitFor([&] { return edit.hasFocus(); });
    }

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
        QVERIFY(showFocused(edit));

        const Cells g = cellsOf(edit);
        const int cw = g.cw, ch = g.ch, sub = g.sub, hexX = g.hexX, asciiX = g.asciiX;
        const QColor green(Qt::green);
        const QRect cursor(hexX + 8 * 3 * cw, 3 * ch + ch / 7, cw, ch / 7);

        QImage img;
        QTRY_VERIFY_WITH_TIMEOUT((img = grabViewport(edit), share(img, cursor, green) > 0.9), 30000);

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

    // Changed bytes keep their text readable (4.5:1 at least) on the
    // highlighting colour, in both columns: light text on a dark colour,
    // dark text on a light one.
    void changedBytesAreReadable_data()
    {
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<bool>("lightText");
        QTest::newRow("default yellow") << QColor(255, 255, 153) << false;
        QTest::newRow("editor panel") << QColor(QStringLiteral("#373f49")) << true;
        QTest::newRow("mid grey") << QColor(128, 128, 128) << false;
        QTest::newRow("deep blue") << QColor(QStringLiteral("#1d4ed8")) << true;
    }
    void changedBytesAreReadable()
    {
        QFETCH(QColor, highlight);
        QFETCH(bool, lightText);
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        edit.setHighlightingColor(highlight);
        edit.setData(QByteArray(32, 'A'));
        edit.replace(5, 'E'); // "45" and "E": straight strokes, fully covered pixels
        edit.setCursorPosition(2 * 20);
        edit.resize(640, 120);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));

        const Cells g = cellsOf(edit);
        const int cw = g.cw, ch = g.ch, sub = g.sub, hexX = g.hexX, asciiX = g.asciiX;
        const QRect hexCell(hexX + 5 * 3 * cw, sub, 2 * cw, ch);
        const QRect asciiCell(asciiX + 5 * cw, sub, cw, ch);
        QImage img;
        QTRY_VERIFY((img = grabViewport(edit), share(img, hexCell, highlight) > 0.4));
        for (const QRect& cell : {hexCell, asciiCell}) {
            const QColor ink = strongestInk(img, cell, highlight);
            QVERIFY2(contrast(ink, highlight) >= 4.5, qPrintable(ink.name()));
            QCOMPARE(ink.lightness() > highlight.lightness(), lightText);
        }
    }

    // In insert mode the cursor behind the last byte is drawn where the next
    // byte goes: after a partial row, at the start of the row after a full
    // one, in either column, and at the start of an empty document.
    void insertCursorBehindTheLastByte_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ascii");
        QTest::newRow("partial row") << 20 << false;
        QTest::newRow("after a full row") << 32 << false;
        QTest::newRow("ascii column") << 20 << true;
        QTest::newRow("empty") << 0 << false;
    }
    void insertCursorBehindTheLastByte()
    {
        QFETCH(int, size);
        QFETCH(bool, ascii);
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        edit.setData(QByteArray(size, 'A'));
        edit.setOverwriteMode(false);
        edit.resize(640, 160);
        QVERIFY(showFocused(edit));
        if (ascii)
            QTest::keyClick(&edit, Qt::Key_Tab);
        QCOMPARE(edit.asciiEditArea(), ascii);
        QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(edit.cursorPosition(), qint64(2 * size));

        const Cells g = cellsOf(edit);
        const int cw = g.cw, ch = g.ch, hexX = g.hexX, asciiX = g.asciiX;
        const int row = size / 16;
        const int column = size % 16;
        const int x = ascii ? asciiX + column * cw : hexX + column * 3 * cw;
        // A bar as high as a row, at the left edge of the next byte's cell.
        const QRect bar(x, row * ch + 4, ch / 7, ch);
        const QColor green(Qt::green);
        QImage img;
        QTRY_VERIFY_WITH_TIMEOUT((img = grabViewport(edit), share(img, bar, green) > 0.9), 30000);
        // Nowhere else.
        QCOMPARE(share(img, QRect(0, 0, img.width(), row * ch + 2), green), 0.0);

        // Overwrite mode keeps the cursor on the last byte of a document;
        // an empty one shows no cursor.
        edit.setOverwriteMode(true);
        QTRY_VERIFY((img = grabViewport(edit), share(img, bar, green) < 0.5));
        if (size == 0)
            QCOMPARE(share(img, img.rect(), green), 0.0);
    }
};

VXL_TEST_MAIN(TestHexEditScreenshot)
#include "tst_hexeditscreenshot.moc"
