// The hex editor widget: layout, cursor bounds, selection, signals and the
// state that setting new data resets.

#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/qhexedit.h"
#include "widgets/undostack.h"

#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// The widget's own character cell, from its font.
struct Cell
{
    // Horizontal advance of the digit '2', used as the width of every character cell in the column
    // arithmetic below; the monospace check in defaultsAndMonospaceFont is what makes one width
    // fit all characters.
    int w;
    // Font height, used as the height of one row.
    int h;
};

// Reads the editor's current font at call time, so call it only after anything that could change
// that font.
Cell cellOf(const QHexEdit& edit)
{
    const QFontMetrics fm(edit.font());
    return {fm.horizontalAdvance(QLatin1Char('2')), fm.height()};
}

// Whether any pixel of the band differs from the band's background colour.
bool bandHasInk(const QImage& img, const QRect& band, const QColor& background)
{
    // Clipping to the image keeps pixelColor in bounds when a band computed from cell sizes runs
    // past the viewport; an empty intersection skips both loops and returns false.
    const QRect r = band.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() != background.rgb())
                return true;
    return false;
}

} // namespace

// Each slot builds its own QHexEdit, so no widget state carries from one test function to the
// next.
class TestHexEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registers the shipped fonts before any editor exists, so the family check in
        // defaultsAndMonospaceFont can resolve to them.
        addApplicationFonts();
    }

    void defaultsAndMonospaceFont()
    {
        QHexEdit edit;
        QCOMPARE(edit.bytesPerLine(), 16);
        QVERIFY(edit.overwriteMode());
        QVERIFY(edit.addressArea());
        QVERIFY(edit.asciiArea());
        QVERIFY(edit.highlighting());
        QVERIFY(!edit.isReadOnly());
        QVERIFY(edit.dynamicBytesPerLine());
        QCOMPARE(edit.highlightingColor(), QColor(255, 255, 153));
        QCOMPARE(edit.selectionColor(), edit.palette().color(QPalette::Highlight));
        QCOMPARE(edit.addressAreaColor(), edit.palette().color(QPalette::AlternateBase));
        QVERIFY(!edit.hexFontColor().isValid());
        QCOMPARE(edit.font().pixelSize(), 13);
        // "Courier" resolves to the shipped monospace face.
        QCOMPARE(QFontInfo(edit.font()).family(), monospaceFamily());
        // Fixed pitch matters because every x position in these tests is a whole number of
        // '2'-widths.
        QVERIFY(QFontInfo(edit.font()).fixedPitch());
    }

    void emptyDataShowsOneAddressRow()
    {
        QHexEdit edit;
        // Fixed bytes per line keeps 16 bytes a row whatever the 500-pixel width allows.
        edit.setDynamicBytesPerLine(false);
        edit.resize(500, 200);
        // The spy is attached before the first show, so a size signal from painting empty data
        // would be counted; the count of 0 checked below shows that none was sent.
        QSignalSpy sizes(&edit, &QHexEdit::currentSizeChanged);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QImage img = edit.viewport()->grab().toImage();
        QCOMPARE(edit.cursorPosition(), qint64(0));
        QCOMPARE(sizes.count(), 0);

        const Cell c = cellOf(edit);
        // Width of the address column: a half-cell margin plus four digit cells, the default
        // address width; with w = 8 that is 4 + 32 = 36 px.
        const QRect addressColumn(0, 0, c.w / 2 + 4 * c.w, img.height());
        // Row 0's band is one row plus a fifth of a row high; with h = 15 that is 15 + 3 = 18 px.
        const QRect row0 = addressColumn.intersected(QRect(0, 0, img.width(), c.h + c.h / 5));
        // Row 1's band starts one pixel below row 0's band and must stay blank: empty data shows
        // only one address row.
        const QRect row1 = addressColumn.intersected(QRect(0, c.h + c.h / 5 + 1, img.width(), 2 * c.h));
        QVERIFY(bandHasInk(img, row0, edit.addressAreaColor()));
        QVERIFY(!bandHasInk(img, row1, edit.addressAreaColor()));

        // A size change is reported once, from painting.
        edit.setData(QByteArray(5, 'a'));
        // QTRY_COMPARE lets the event loop run, because the signal is expected from painting, not
        // from setData itself.
        QTRY_COMPARE(sizes.count(), 1);
        QCOMPARE(sizes.at(0).at(0).toLongLong(), qint64(5));
        // repaint paints at once; a second paint with the same size must not report the size
        // again.
        edit.viewport()->repaint();
        QCOMPARE(sizes.count(), 1);
    }

    void cursorBoundsFollowTheMode()
    {
        // Cursor positions count nibbles: byte n's first digit is 2n, so 10 bytes span positions 0
        // to 19.
        QHexEdit edit;
        edit.setData(QByteArray(10, 'x'));
        edit.setCursorPosition(100);
        // Overwrite mode clamps to 19, the last digit of byte 9, because the cursor must stand on
        // an existing byte.
        QCOMPARE(edit.cursorPosition(), qint64(19));
        edit.setOverwriteMode(false);
        edit.setCursorPosition(100);
        // Insert mode allows 2 × 10 = 20, the position behind the last byte where typing appends.
        QCOMPARE(edit.cursorPosition(), qint64(20));
        QSignalSpy modes(&edit, &QHexEdit::overwriteModeChanged);
        // Leaving insert mode emits one signal and pulls the cursor from 20 back to 19.
        edit.setOverwriteMode(true);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(edit.cursorPosition(), qint64(19));
        edit.setCursorPosition(-5);
        QCOMPARE(edit.cursorPosition(), qint64(0));

        // With no data both modes clamp to 0: overwrite has no byte to stand on, and insert's end
        // position is 2 × 0.
        QHexEdit empty;
        empty.setCursorPosition(7);
        QCOMPARE(empty.cursorPosition(), qint64(0));
        empty.setOverwriteMode(false);
        empty.setCursorPosition(7);
        QCOMPARE(empty.cursorPosition(), qint64(0));
    }

    void dynamicBytesPerLineNeverReachesZero()
    {
        QHexEdit edit;
        edit.setData(QByteArray(100, 'x'));
        edit.resize(10, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        // Ten pixels can't hold even one byte, yet the dynamic count stops at 1 instead of 0.
        QCOMPARE(edit.bytesPerLine(), 1);

        edit.resize(900, 200);
        QTRY_VERIFY(edit.bytesPerLine() > 16);
        const int wide = edit.bytesPerLine();
        // Every byte of a row fits: the ASCII column ends inside the viewport.
        const Cell c = cellOf(edit);
        // Right edge of the ASCII column: margin, 4 address digits, one gap cell, 3·wide − 1 cells
        // for the hex pairs with their separating spaces, 2 gap cells, then wide characters; with
        // wide = 20 and w = 8 that is 4 + 32 + 8 + 472 + 16 + 160 = 692.
        const int asciiEnd = c.w / 2 + 4 * c.w + c.w + (3 * wide - 1) * c.w + 2 * c.w + wide * c.w;
        QVERIFY2(asciiEnd <= edit.viewport()->width(), qPrintable(QString::number(asciiEnd)));
        QCOMPARE(edit.horizontalScrollBar()->maximum(), 0);

        // Without the ASCII column the same width holds more hex; resizing to 901 makes a fresh
        // resize so the count is recomputed.
        edit.setAsciiArea(false);
        edit.resize(901, 200);
        QTRY_VERIFY(edit.bytesPerLine() > wide); // the ASCII column's room goes to hex

        edit.setDynamicBytesPerLine(false);
        edit.setBytesPerLine(8);
        edit.resize(300, 200);
        QTRY_COMPARE(edit.viewport()->width() < 300, true);
        QCOMPARE(edit.bytesPerLine(), 8);
    }

    // The column holds the largest address a row shows: the end of the data
    // (where the insert cursor stands, on a row of its own after a full row)
    // plus the address offset.
    void addressDigits_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("digits");
        // Each expected width is the hex digit count of size + offset, raised to the minimum;
        // empty data gives 0, so the minimum of 4 holds.
        QTest::newRow("empty") << 0 << 4 << qint64(0) << 4;
        QTest::newRow("64 KiB - 1") << 65535 << 4 << qint64(0) << 4;
        // 65536 = 0x10000 needs five digits, one more than 65535 = 0xFFFF.
        QTest::newRow("64 KiB") << 65536 << 4 << qint64(0) << 5;
        QTest::newRow("64 KiB + 1") << 65537 << 4 << qint64(0) << 5;
        QTest::newRow("15 bytes, min 1") << 15 << 1 << qint64(0) << 1;
        // 16 bytes put the end at 0x10, on a row of its own, so two digits are needed where 15
        // (0xF) needs one.
        QTest::newRow("16 bytes, min 1") << 16 << 1 << qint64(0) << 2;
        QTest::newRow("257 bytes, min 1") << 257 << 1 << qint64(0) << 3;
        QTest::newRow("16 MiB - 1, min 1") << 0xFFFFFF << 1 << qint64(0) << 6;
        QTest::newRow("16 MiB + 1, min 1") << 0x1000001 << 1 << qint64(0) << 7;
        QTest::newRow("17 MiB, min 1") << 0x1100000 << 1 << qint64(0) << 7;
        // 0xFFFF00 + 256 = 0x1000000 needs seven digits, while 0xFFFF00 + 255 = 0xFFFFFF in the
        // next row needs six.
        QTest::newRow("offset past 16 MiB") << 256 << 4 << qint64(0xFFFF00) << 7;
        QTest::newRow("offset below 16 MiB") << 255 << 4 << qint64(0xFFFF00) << 6;
    }
    void addressDigits()
    {
        QFETCH(int, size);
        QFETCH(int, minimum);
        QFETCH(qint64, offset);
        QFETCH(int, digits);
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        // The minimum goes in before the data and the offset goes in after it, so the checked
        // width reflects all three.
        edit.setAddressWidth(minimum);
        edit.setData(QByteArray(size, '\0'));
        edit.setAddressOffset(offset);
        QCOMPARE(edit.addressWidth(), digits);

        // Scrolled to the end, no address runs out of its column into the
        // gap before the hex digits.
        const Cell c = cellOf(edit);
        // Four rows high makes larger data scroll, so setting the scroll bar to its maximum brings
        // the largest addresses into view.
        edit.resize(700, 4 * c.h);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        const QImage img = edit.viewport()->grab().toImage();
        // The hex column starts after the margin, the address digits and one gap cell; with 7
        // digits and w = 8 that is 4 + 56 + 8 = 68.
        const int hexX = c.w / 2 + digits * c.w + c.w;
        // The gap is the half cell just left of the hex column (64 to 67 px in that example); an
        // address wider than its column would leave ink there.
        const QRect gap(hexX - c.w / 2, 0, c.w / 2, img.height());
        QVERIFY(!bandHasInk(img, gap, edit.viewport()->palette().color(QPalette::Base)));
    }

    void setDataResetsHistorySelectionAndCursor()
    {
        QHexEdit edit;
        edit.setData("abcdef");
        // This edit is the only entry on the undo stack, as the count of 1 below confirms.
        edit.replace(1, 'x');
        // Selection arguments are nibble positions: 2 to 8 covers bytes 1 to 3, with the end byte
        // 4 excluded.
        edit.resetSelection(2);
        edit.setSelection(8);
        edit.setCursorPosition(9);
        QVERIFY(edit.isModified());
        QCOMPARE(edit.undoStack()->count(), 1);
        QCOMPARE(edit.data(), QByteArray("axcdef"));

        QSignalSpy changed(&edit, &QHexEdit::dataChanged);
        edit.setData("xyz");
        // Only requires that at least one dataChanged arrives; more than one also passes.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(edit.data(), QByteArray("xyz"));
        // New data clears the history, so the undo below has nothing to revert and "xyz" stays.
        QCOMPARE(edit.undoStack()->count(), 0);
        QVERIFY(!edit.isModified());
        QCOMPARE(edit.selectionBegin(), qint64(0));
        QCOMPARE(edit.selectionEnd(), qint64(0));
        QCOMPARE(edit.cursorPosition(), qint64(0));
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("xyz"));
    }

    void modifiedFollowsTheUndoIndex()
    {
        QHexEdit edit;
        edit.setData("abc");
        QSignalSpy changed(&edit, &QHexEdit::dataChanged);
        // Inserting at 3, right behind "abc", appends a byte and sends one dataChanged.
        edit.insert(3, 'd');
        QCOMPARE(changed.count(), 1);
        QVERIFY(edit.isModified());
        edit.remove(0, 2);
        QCOMPARE(edit.data(), QByteArray("cd"));
        // Replaces one byte at 0 with three, so "cd" becomes "XYZd"; three steps are now on the
        // stack.
        edit.replace(0, 1, QByteArray("XYZ"));
        QCOMPARE(edit.data(), QByteArray("XYZd"));
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("cd"));
        QCOMPARE(edit.cursorPosition(), qint64(0)); // 2 × the last edit position
        edit.undo();
        edit.undo();
        QCOMPARE(edit.data(), QByteArray("abc"));
        // With all three steps undone, the data is back where setData left it and the modified
        // flag clears with it.
        QVERIFY(!edit.isModified());
        edit.redo();
        QCOMPARE(edit.data(), QByteArray("abcd"));
        // Redoing the insert at byte 3 puts the cursor on nibble 2 × 3 = 6.
        QCOMPARE(edit.cursorPosition(), qint64(6));
        QVERIFY(edit.isModified());
    }

    void turningTheAsciiAreaOffMovesTheCursorToHex()
    {
        QHexEdit edit;
        edit.setData("0123456789");
        edit.resize(600, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        // Tab, with the focus in the editor, switches to the ASCII column.
        QTest::keyClick(&edit, Qt::Key_Tab);
        QVERIFY(edit.asciiEditArea());
        QVERIFY(edit.hasFocus()); // Tab switched columns instead of moving focus
        // Hiding the ASCII column forces editing back to the hex column.
        edit.setAsciiArea(false);
        QVERIFY(!edit.asciiEditArea());
    }

    void clicksPickColumnAndNibble()
    {
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        edit.setData(QByteArray(64, 'q'));
        edit.resize(700, 300);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const Cell c = cellOf(edit);
        // x of the hex column with 4 address digits: margin, digits, one gap cell.
        const int hexX = c.w / 2 + 4 * c.w + c.w;
        // The ASCII column starts 47 cells (16 pairs and 15 spaces, 16 × 3 − 1) plus 2 gap cells
        // after the hex column.
        const int asciiX = hexX + 47 * c.w + 2 * c.w;
        // Vertical middle of row 1: a 3-pixel top offset, one row, then half a row.
        const int row1 = 3 + c.h + c.h / 2;

        // Second digit of byte 5 on row 1 (byte 21).
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(hexX + (5 * 3 + 1) * c.w + c.w / 2, row1));
        QCOMPARE(edit.cursorPosition(), qint64(2 * 21 + 1));
        QVERIFY(!edit.asciiEditArea());
        // The gap after byte 5 belongs to byte 6.
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(hexX + (5 * 3 + 2) * c.w + c.w / 2, row1));
        QCOMPARE(edit.cursorPosition(), qint64(2 * 22));
        // ASCII column, byte 3 of row 0.
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(asciiX + 3 * c.w + 1, 3 + c.h / 2));
        QVERIFY(edit.asciiEditArea());
        QCOMPARE(edit.cursorPosition(), qint64(6));
        QCOMPARE(edit.selectionBegin(), qint64(3));
        // Outside both columns nothing moves.
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, QPoint(1, row1));
        QCOMPARE(edit.cursorPosition(), qint64(6));

        // Dragging extends the selection from the press.
        QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, QPoint(hexX + c.w / 2, 3 + c.h / 2));
        // The move event carries LeftButton in its held buttons, as a drag would, and is sent
        // straight to the viewport.
        QMouseEvent move(QEvent::MouseMove, QPointF(hexX + (3 * 3) * c.w + c.w / 2, row1), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &move);
        QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, QPoint(hexX + (3 * 3) * c.w + c.w / 2, row1));
        QCOMPARE(edit.selectionBegin(), qint64(0));
        // The drag runs from byte 0 to row 1's byte 3, which is 16 + 3 = 19.
        QCOMPARE(edit.selectionEnd(), qint64(19));
    }

    void cursorMovesKeepTheCursorOnScreen()
    {
        QHexEdit edit;
        edit.setDynamicBytesPerLine(false);
        // 4096 bytes make 256 rows of 16, far more than 200 pixels show.
        edit.setData(QByteArray(4096, 'z'));
        edit.resize(700, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QSignalSpy addresses(&edit, &QHexEdit::currentAddressChanged);
        // Nibble 8000 is byte 4000; the address signal reports the byte.
        edit.setCursorPosition(2 * 4000);
        edit.ensureVisible();
        QCOMPARE(addresses.last().at(0).toLongLong(), qint64(4000));
        QVERIFY(edit.firstByteShown() <= 4000);
        // The shown rows must hold byte 4000: it is at or after the first shown byte and before
        // the first byte after the last shown row.
        QVERIFY(4000 < edit.firstByteShown() + edit.rowsShown() * 16);
        edit.setCursorPosition(0);
        edit.ensureVisible();
        QCOMPARE(edit.firstByteShown(), qint64(0));
    }
};

VXL_TEST_MAIN(TestHexEdit)
#include "tst_hexedit.moc"
