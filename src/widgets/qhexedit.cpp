#include "widgets/qhexedit.h"

#include "widgets/clipboardtext.h"
#include "widgets/hexchunks.h"
#include "widgets/uiscale.h"
#include "widgets/undostack.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace {

// Both usual redo chords, whatever the platform's own bindings hold (those
// of X11 lack Ctrl+Y, others Ctrl+Shift+Z).
bool isRedoChord(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Y && mods == Qt::ControlModifier)
           || (event->key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace

namespace {

// Clipboard text: lower-case hex digits, a line break after every 32 digits.
constexpr int ClipboardDigitsPerLine = 32;

bool isPrintableAscii(char c)
{
    return uchar(c) >= 0x20 && uchar(c) <= 0x7E;
}

int clampToInt(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

int hexDigits(quint64 v)
{
    int n = 1;
    while (v >= 16) {
        v /= 16;
        ++n;
    }
    return n;
}

// Relative luminance of an sRGB colour, 0 (black) .. 1 (white).
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Text on a changed byte's colour: white where it reads (a contrast of at
// least 4.5:1), else black, which then always does.
QColor changedTextColor(const QColor& background)
{
    const double contrastWithWhite = 1.05 / (luminance(background) + 0.05);
    return contrastWithWhite >= 4.5 ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

QHexEdit::QHexEdit(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    m_chunks = new HexChunks(this);
    m_undoStack = new UndoStack(m_chunks, this);
    m_cursorPosition = 0;

    setFont(scaledFont(QStringLiteral("Courier"), 10));
    setAddressAreaColor(palette().alternateBase().color());
    setHighlightingColor(QColor(255, 255, 153));
    setSelectionColor(palette().highlight().color());
    setAddressFontColor(Qt::black);
    setAsciiAreaColor(palette().alternateBase().color());
    setAsciiFontColor(Qt::black);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &QHexEdit::adjust);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &QHexEdit::adjust);
    connect(m_undoStack, &QUndoStack::indexChanged, this, &QHexEdit::dataChangedPrivate);

    setAddressWidth(4);
    setAddressArea(true);
    setAsciiArea(true);
    setOverwriteMode(true);
    setHighlighting(true);
    setReadOnly(false);

    init();
}

QHexEdit::~QHexEdit()
{
    // The stack's commands point into the store: drop them first, without
    // re-laying out a widget that is going away.
    disconnect(m_undoStack, nullptr, this, nullptr);
    delete m_undoStack;
    m_undoStack = nullptr;
}

// ---------------------------------------------------------------- properties

void QHexEdit::setAddressArea(bool addressArea)
{
    m_addressArea = addressArea;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setAddressAreaColor(const QColor& color)
{
    m_addressAreaColor = color;
    viewport()->update();
}

void QHexEdit::setAddressFontColor(const QColor& color)
{
    m_addressFontColor = color;
    viewport()->update();
}

void QHexEdit::setAsciiAreaColor(const QColor& color)
{
    m_asciiAreaColor = color;
    viewport()->update();
}

void QHexEdit::setAsciiFontColor(const QColor& color)
{
    m_asciiFontColor = color;
    viewport()->update();
}

void QHexEdit::setHexFontColor(const QColor& color)
{
    m_hexFontColor = color;
    viewport()->update();
}

void QHexEdit::setAddressOffset(qint64 offset)
{
    m_addressOffset = offset;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

int QHexEdit::addressWidth() const
{
    // The largest address a row can show is the end of the data (the row of
    // the insert position) plus the offset. The row width is left out so
    // that resizing never changes the column.
    const qint64 largest = qMax<qint64>(0, m_chunks->size() + m_addressOffset);
    return qMax(hexDigits(quint64(largest)), m_addressWidth);
}

void QHexEdit::setAddressWidth(int width)
{
    m_addressWidth = width;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setAsciiArea(bool asciiArea)
{
    if (!asciiArea)
        m_editAreaIsAscii = false;
    m_asciiArea = asciiArea;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

void QHexEdit::setBytesPerLine(int count)
{
    m_bytesPerLine = qMax(1, count);
    m_hexCharsInLine = m_bytesPerLine * 3 - 1;
    adjust();
    setCursorPosition(m_cursorPosition);
    viewport()->update();
}

QByteArray QHexEdit::data()
{
    return m_chunks->data(0, -1);
}

void QHexEdit::setData(const QByteArray& data)
{
    m_bData.setData(data);
    m_chunks->setIODevice(m_bData);
    init();
    m_modified = m_undoStack->index() != 0;
    adjust();
    emit dataChanged();
}

void QHexEdit::setHexCaps(bool isCaps)
{
    if (m_hexCaps != isCaps) {
        m_hexCaps = isCaps;
        viewport()->update();
    }
}

void QHexEdit::setDynamicBytesPerLine(bool isDynamic)
{
    m_dynamicBytesPerLine = isDynamic;
    resizeEvent(nullptr);
}

void QHexEdit::setHighlighting(bool mode)
{
    m_highlighting = mode;
    viewport()->update();
}

void QHexEdit::setHighlightingColor(const QColor& color)
{
    m_highlightingColor = color;
    m_brushHighlighted = QBrush(color);
    m_penHighlighted = QPen(changedTextColor(color));
    viewport()->update();
}

void QHexEdit::setOverwriteMode(bool overwriteMode)
{
    m_overwriteMode = overwriteMode;
    // The cursor changes shape (underline / bar) and its bound (last nibble /
    // behind the last byte).
    setCursorPosition(m_cursorPosition);
    viewport()->update();
    emit overwriteModeChanged(overwriteMode);
}

void QHexEdit::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    m_brushSelection = QBrush(color);
    m_penSelection = QPen(Qt::white);
    viewport()->update();
}

void QHexEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

void QHexEdit::setFont(const QFont& font)
{
    QFont theFont(font);
    theFont.setStyleHint(QFont::Monospace);
    QWidget::setFont(theFont);
    const QFontMetrics metrics = fontMetrics();
    m_pxCharWidth = qMax(1, metrics.horizontalAdvance(QLatin1Char('2')));
    m_pxCharHeight = qMax(1, metrics.height());
    m_pxGapAdr = m_pxCharWidth / 2;
    m_pxGapAdrHex = m_pxCharWidth;
    m_pxGapHexAscii = 2 * m_pxCharWidth;
    m_pxCursorWidth = m_pxCharHeight / 7;
    m_pxSelectionSub = m_pxCharHeight / 5;
    // The columns move with the character width.
    if (m_chunks)
        adjust();
    viewport()->update();
}

// ------------------------------------------------------------------- editing

void QHexEdit::insert(qint64 pos, char ch)
{
    m_undoStack->insert(pos, ch);
    refresh();
}

void QHexEdit::remove(qint64 pos, qint64 len)
{
    m_undoStack->removeAt(pos, len);
    refresh();
}

void QHexEdit::replace(qint64 pos, char ch)
{
    m_undoStack->overwrite(pos, ch);
    refresh();
}

void QHexEdit::replace(qint64 pos, qint64 len, const QByteArray& ba)
{
    m_undoStack->overwrite(pos, clampToInt(len), ba);
    refresh();
}

void QHexEdit::undo()
{
    m_undoStack->undo();
    setCursorPosition(m_chunks->pos() * 2);
    refresh();
}

void QHexEdit::redo()
{
    m_undoStack->redo();
    setCursorPosition(m_chunks->pos() * 2);
    refresh();
}

// ---------------------------------------------------------- state and layout

void QHexEdit::init()
{
    m_undoStack->clear();
    setAddressOffset(0);
    resetSelection(0);
    setCursorPosition(0);
    verticalScrollBar()->setValue(0);
    m_modified = false;
}

void QHexEdit::dataChangedPrivate(int)
{
    m_modified = m_undoStack->index() != 0;
    adjust();
    emit dataChanged();
}

void QHexEdit::adjust()
{
    // Columns.
    m_pxPosAdrX = m_pxGapAdr;
    if (m_addressArea) {
        m_addrDigits = addressWidth();
        m_pxPosHexX = m_pxGapAdr + m_addrDigits * m_pxCharWidth + m_pxGapAdrHex;
    } else {
        m_pxPosHexX = m_pxGapAdrHex;
    }
    m_pxPosAsciiX = m_pxPosHexX + m_hexCharsInLine * m_pxCharWidth + m_pxGapHexAscii;
    int pxWidth = m_pxPosAsciiX;
    if (m_asciiArea)
        pxWidth += m_bytesPerLine * m_pxCharWidth;
    horizontalScrollBar()->setRange(0, pxWidth - viewport()->width());
    horizontalScrollBar()->setPageStep(viewport()->width());

    // Rows.
    m_rowsShown = qMax(0, (viewport()->height() - 4) / m_pxCharHeight);
    const qint64 lineCount = m_chunks->size() / m_bytesPerLine + 1;
    verticalScrollBar()->setRange(0, clampToInt(lineCount - m_rowsShown));
    verticalScrollBar()->setPageStep(int(m_rowsShown));

    const qint64 value = verticalScrollBar()->value();
    m_bPosFirst = value * m_bytesPerLine;
    m_bPosLast = m_bPosFirst + m_rowsShown * m_bytesPerLine - 1;
    if (m_bPosLast >= m_chunks->size())
        m_bPosLast = m_chunks->size() - 1;
    readBuffers();
    setCursorPosition(m_cursorPosition);
    emit scrollPageStepAdjusted(clampToInt(lineCount));
}

void QHexEdit::readBuffers()
{
    m_dataShown = m_chunks->data(m_bPosFirst, m_bPosLast - m_bPosFirst + m_bytesPerLine + 1, &m_markedShown);
    m_hexDataShown = m_dataShown.toHex();
}

void QHexEdit::resizeEvent(QResizeEvent*)
{
    if (m_dynamicBytesPerLine) {
        int pxFixGaps = 0;
        if (m_addressArea)
            pxFixGaps = addressWidth() * m_pxCharWidth + m_pxGapAdr;
        pxFixGaps += m_pxGapAdrHex;
        if (m_asciiArea)
            pxFixGaps += m_pxGapHexAscii;
        const int charWidth = (viewport()->width() - pxFixGaps) / m_pxCharWidth;
        // One byte takes three hex characters (two digits and a gap) plus one
        // ASCII character; the last gap of a row is not needed.
        const int bytes = m_asciiArea ? (charWidth + 1) / 4 : (charWidth + 1) / 3;
        setBytesPerLine(qMax(bytes, 1));
    }
    adjust();
}

// ------------------------------------------------------- cursor and selection

void QHexEdit::setCursorPosition(qint64 position)
{
    m_blink = false;
    viewport()->update(m_cursorRect);

    const qint64 size = m_chunks->size();
    if (position > 2 * size - 1)
        position = m_overwriteMode ? 2 * size - 1 : 2 * size;
    if (position < 0)
        position = 0;

    m_bPosCurrent = position / 2;
    m_pxCursorY = int(((m_bPosCurrent - m_bPosFirst) / m_bytesPerLine + 1) * m_pxCharHeight);
    const int x = int(position % (2 * qint64(m_bytesPerLine)));
    if (m_editAreaIsAscii) {
        m_pxCursorX = x / 2 * m_pxCharWidth + m_pxPosAsciiX;
        m_cursorPosition = position & ~qint64(1);
    } else {
        m_pxCursorX = ((x / 2) * 3 + x % 2) * m_pxCharWidth + m_pxPosHexX;
        m_cursorPosition = position;
    }

    const int s = horizontalScrollBar()->value();
    if (m_overwriteMode)
        m_cursorRect = QRect(m_pxCursorX - s, m_pxCursorY + m_pxCursorWidth, m_pxCharWidth, m_pxCursorWidth);
    else
        m_cursorRect = QRect(m_pxCursorX - s, m_pxCursorY - m_pxCharHeight + 4, m_pxCursorWidth, m_pxCharHeight);

    m_blink = true;
    viewport()->update(m_cursorRect);
    emit currentAddressChanged(m_bPosCurrent);
}

qint64 QHexEdit::cursorPositionAt(const QPoint& point)
{
    qint64 result = -1;
    const int posX = point.x() + horizontalScrollBar()->value();
    const int posY = point.y() - 3;
    const qint64 rowOffset = qint64(posY / m_pxCharHeight) * 2 * m_bytesPerLine;
    if (posX >= m_pxPosHexX && posX < m_pxPosHexX + (m_hexCharsInLine + 1) * m_pxCharWidth) {
        m_editAreaIsAscii = false;
        const int c = (posX - m_pxPosHexX) / m_pxCharWidth;
        // The gap after a byte counts as the next byte's first nibble.
        result = 2 * m_bPosFirst + c - c / 3 + rowOffset;
    } else if (m_asciiArea && posX >= m_pxPosAsciiX
               && posX < m_pxPosAsciiX + (m_bytesPerLine + 1) * m_pxCharWidth) {
        m_editAreaIsAscii = true;
        result = 2 * m_bPosFirst + 2 * ((posX - m_pxPosAsciiX) / m_pxCharWidth) + rowOffset;
    }
    return result;
}

void QHexEdit::resetSelection(qint64 pos)
{
    pos = qBound<qint64>(0, pos / 2, m_chunks->size());
    m_bSelectionInit = pos;
    m_bSelectionBegin = pos;
    m_bSelectionEnd = pos;
    viewport()->update();
}

void QHexEdit::setSelection(qint64 pos)
{
    pos = qBound<qint64>(0, pos / 2, m_chunks->size());
    if (pos >= m_bSelectionInit) {
        m_bSelectionEnd = pos;
        m_bSelectionBegin = m_bSelectionInit;
    } else {
        m_bSelectionBegin = pos;
        m_bSelectionEnd = m_bSelectionInit;
    }
    viewport()->update();
}

QByteArray QHexEdit::selectedData()
{
    return m_chunks->data(m_bSelectionBegin, m_bSelectionEnd - m_bSelectionBegin);
}

void QHexEdit::ensureVisible()
{
    QScrollBar* vbar = verticalScrollBar();
    QScrollBar* hbar = horizontalScrollBar();
    if (m_cursorPosition < 2 * m_bPosFirst)
        vbar->setValue(clampToInt(m_cursorPosition / 2 / m_bytesPerLine));
    if (m_cursorPosition > 2 * (m_bPosFirst + (m_rowsShown - 1) * m_bytesPerLine))
        vbar->setValue(clampToInt(m_cursorPosition / 2 / m_bytesPerLine - m_rowsShown + 1));
    if (m_pxCursorX < hbar->value())
        hbar->setValue(m_pxCursorX);
    if (m_pxCursorX + m_pxCharWidth > hbar->value() + viewport()->width())
        hbar->setValue(m_pxCursorX + m_pxCharWidth - viewport()->width());
    viewport()->update();
}

void QHexEdit::refresh()
{
    ensureVisible();
    readBuffers();
}

void QHexEdit::updateCursor()
{
    m_blink = !m_blink;
    viewport()->update(m_cursorRect);
}

// ------------------------------------------------------------------ painting

QString QHexEdit::hexText(const QByteArray& bytes) const
{
    const QString text = QString::fromLatin1(bytes);
    return m_hexCaps ? text.toUpper() : text;
}

void QHexEdit::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const int s = horizontalScrollBar()->value();
    const int viewportWidth = viewport()->width();

    if (event->rect() != m_cursorRect) {
        const int pxOfsX = s;
        const int pxPosStartY = m_pxCharHeight;

        // Backgrounds: the address area, and the line between hex and ASCII.
        painter.fillRect(event->rect(), viewport()->palette().color(QPalette::Base));
        if (m_addressArea)
            painter.fillRect(QRect(-pxOfsX, event->rect().top(), m_pxPosHexX - m_pxGapAdrHex / 2, height()),
                             m_addressAreaColor);
        if (m_asciiArea) {
            const int linePos = m_pxPosAsciiX - m_pxGapHexAscii / 2;
            painter.setPen(QColor(0x37, 0x3f, 0x49));
            painter.drawLine(linePos - pxOfsX, event->rect().top(), linePos - pxOfsX, height());
        }

        // Addresses.
        if (m_addressArea) {
            painter.setPen(m_addressFontColor);
            const qint64 rows = m_dataShown.size() / m_bytesPerLine;
            int pxPosY = m_pxCharHeight;
            for (qint64 row = 0; row <= rows; ++row, pxPosY += m_pxCharHeight) {
                const qint64 address = m_bPosFirst + row * m_bytesPerLine + m_addressOffset;
                QString text = QString::number(address, 16).rightJustified(m_addrDigits, QLatin1Char('0'));
                if (m_hexCaps)
                    text = text.toUpper();
                painter.drawText(m_pxPosAdrX - pxOfsX, pxPosY, text);
            }
        }

        // Hex and ASCII cells.
        painter.setBackgroundMode(Qt::TransparentMode);
        const QColor base = viewport()->palette().color(QPalette::Base);
        int pxPosY = pxPosStartY;
        for (qint64 row = 0; row <= m_rowsShown; ++row, pxPosY += m_pxCharHeight) {
            int pxPosX = m_pxPosHexX - pxOfsX;
            int pxPosAsciiX = m_pxPosAsciiX - pxOfsX;
            const qint64 bPosLine = row * m_bytesPerLine;
            for (int colIdx = 0; bPosLine + colIdx < m_dataShown.size() && colIdx < m_bytesPerLine; ++colIdx) {
                const int idx = int(bPosLine + colIdx);
                const qint64 posBa = m_bPosFirst + idx;
                QColor c = base;
                painter.setPen(m_hexFontColor.isValid() ? m_hexFontColor : QColor(Qt::black));
                if (posBa >= m_bSelectionBegin && posBa < m_bSelectionEnd) {
                    c = m_brushSelection.color();
                    painter.setPen(m_penSelection);
                } else if (m_highlighting && idx < m_markedShown.size() && m_markedShown.at(idx) != 0) {
                    c = m_brushHighlighted.color();
                    painter.setPen(m_penHighlighted);
                }

                // The cell of a byte after the first also covers the gap before it.
                QRect r;
                if (colIdx == 0)
                    r.setRect(pxPosX, pxPosY - m_pxCharHeight + m_pxSelectionSub, 2 * m_pxCharWidth, m_pxCharHeight);
                else
                    r.setRect(pxPosX - m_pxCharWidth, pxPosY - m_pxCharHeight + m_pxSelectionSub,
                              3 * m_pxCharWidth, m_pxCharHeight);
                if (r.right() >= 0 && r.left() < viewportWidth) {
                    painter.fillRect(r, c);
                    painter.drawText(pxPosX, pxPosY, hexText(m_hexDataShown.mid(idx * 2, 2)));
                }
                pxPosX += 3 * m_pxCharWidth;

                if (m_asciiArea) {
                    if (c == base)
                        c = m_asciiAreaColor;
                    const char ch = m_dataShown.at(idx);
                    const QChar shown = isPrintableAscii(ch) ? QChar::fromLatin1(ch) : QLatin1Char('.');
                    const QRect ar(pxPosAsciiX, pxPosY - m_pxCharHeight + m_pxSelectionSub, m_pxCharWidth,
                                   m_pxCharHeight);
                    if (ar.right() >= 0 && ar.left() < viewportWidth) {
                        painter.fillRect(ar, c);
                        painter.drawText(pxPosAsciiX, pxPosY, QString(shown));
                    }
                    pxPosAsciiX += m_pxCharWidth;
                }
            }
        }
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(viewport()->palette().color(QPalette::WindowText));
    }

    // Cursor. In insert mode it may stand behind the last byte, where the
    // next byte goes; nothing is under it there.
    const qint64 d = m_cursorPosition - 2 * m_bPosFirst;
    const bool behindLastByte = !m_overwriteMode && m_cursorPosition == 2 * m_chunks->size();
    if (d >= 0 && (d < m_hexDataShown.size() || (behindLastByte && d == m_hexDataShown.size()))) {
        if (m_readOnly) {
            painter.fillRect(QRect(m_pxCursorX - s, m_pxCursorY - m_pxCharHeight + m_pxSelectionSub, m_pxCharWidth,
                                   m_pxCharHeight),
                             QColor(Qt::green));
        } else if (m_blink && hasFocus()) {
            painter.fillRect(m_cursorRect, QColor(Qt::green));
        }
        painter.setPen(hasFocus() ? QColor(Qt::green) : QColor(Qt::lightGray));
        if (!behindLastByte) {
            QString under;
            if (m_editAreaIsAscii) {
                const char ch = m_dataShown.at(int(d / 2));
                under = isPrintableAscii(ch) ? QString(QChar::fromLatin1(ch)) : QStringLiteral(".");
            } else {
                under = hexText(m_hexDataShown.mid(int(d), 1));
            }
            painter.drawText(m_pxCursorX - s, m_pxCursorY, under);
        }
    }

    // Size changes are reported once each, from here.
    if (m_lastEventSize != m_chunks->size()) {
        m_lastEventSize = m_chunks->size();
        emit currentSizeChanged(m_lastEventSize);
    }
}

void QHexEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void QHexEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool QHexEdit::focusNextPrevChild(bool next)
{
    // Tab and Backtab switch between the hex and the ASCII column first
    // (keyPressEvent); only leaving from the outer column moves focus on.
    if (m_addressArea) {
        if ((next && !m_editAreaIsAscii) || (!next && m_editAreaIsAscii))
            return false;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --------------------------------------------------------------------- input

QByteArray QHexEdit::clipboardHexText(const QByteArray& bytes) const
{
    const QByteArray hex = bytes.toHex();
    QByteArray text;
    text.reserve(hex.size() + hex.size() / ClipboardDigitsPerLine);
    for (int i = 0; i < hex.size(); i += ClipboardDigitsPerLine) {
        if (i > 0)
            text.append('\n');
        text.append(hex.constData() + i, qMin(ClipboardDigitsPerLine, hex.size() - i));
    }
    return text;
}

void QHexEdit::keyPressEvent(QKeyEvent* event)
{
    const qint64 twoBpl = 2 * qint64(m_bytesPerLine);
    const qint64 size = m_chunks->size();
    const qint64 charStep = m_editAreaIsAscii ? 2 : 1;

    // Cursor movement; each move collapses the selection.
    if (event->matches(QKeySequence::MoveToNextChar)) {
        const qint64 pos = m_cursorPosition + charStep;
        setCursorPosition(pos);
        resetSelection(pos);
    }
    if (event->matches(QKeySequence::MoveToPreviousChar)) {
        const qint64 pos = m_cursorPosition - charStep;
        setCursorPosition(pos);
        resetSelection(pos);
    }
    auto moveTo = [this](qint64 pos) {
        setCursorPosition(pos);
        resetSelection(m_cursorPosition);
    };
    if (event->matches(QKeySequence::MoveToEndOfLine))
        moveTo(m_cursorPosition - m_cursorPosition % twoBpl + twoBpl - 1);
    if (event->matches(QKeySequence::MoveToStartOfLine))
        moveTo(m_cursorPosition - m_cursorPosition % twoBpl);
    if (event->matches(QKeySequence::MoveToPreviousLine))
        moveTo(m_cursorPosition - twoBpl);
    if (event->matches(QKeySequence::MoveToNextLine))
        moveTo(m_cursorPosition + twoBpl);
    if (event->matches(QKeySequence::MoveToNextPage))
        moveTo(m_cursorPosition + (m_rowsShown - 1) * twoBpl);
    if (event->matches(QKeySequence::MoveToPreviousPage))
        moveTo(m_cursorPosition - (m_rowsShown - 1) * twoBpl);
    if (event->matches(QKeySequence::MoveToEndOfDocument))
        moveTo(2 * size);
    if (event->matches(QKeySequence::MoveToStartOfDocument))
        moveTo(0);

    // Selection: the anchor stays, the cursor moves and the selection follows.
    if (event->matches(QKeySequence::SelectAll)) {
        resetSelection(0);
        setSelection(2 * size + 1);
    }
    auto selectTo = [this](qint64 pos) {
        setCursorPosition(pos);
        setSelection(pos);
    };
    const qint64 pageRows = viewport()->height() / m_pxCharHeight - 1;
    if (event->matches(QKeySequence::SelectNextChar))
        selectTo(m_cursorPosition + charStep);
    if (event->matches(QKeySequence::SelectPreviousChar))
        selectTo(m_cursorPosition - charStep);
    if (event->matches(QKeySequence::SelectEndOfLine))
        selectTo(m_cursorPosition - m_cursorPosition % twoBpl + twoBpl - 1);
    if (event->matches(QKeySequence::SelectStartOfLine))
        selectTo(m_cursorPosition - m_cursorPosition % twoBpl);
    if (event->matches(QKeySequence::SelectPreviousLine))
        selectTo(m_cursorPosition - twoBpl);
    if (event->matches(QKeySequence::SelectNextLine))
        selectTo(m_cursorPosition + twoBpl);
    if (event->matches(QKeySequence::SelectNextPage))
        selectTo(m_cursorPosition + pageRows * twoBpl);
    if (event->matches(QKeySequence::SelectPreviousPage))
        selectTo(m_cursorPosition - pageRows * twoBpl);
    if (event->matches(QKeySequence::SelectEndOfDocument))
        selectTo(2 * size);
    if (event->matches(QKeySequence::SelectStartOfDocument))
        selectTo(0);

    // Edits replace a selection by zeros in overwrite mode and remove it in
    // insert mode.
    auto clearSelection = [this]() {
        const qint64 len = m_bSelectionEnd - m_bSelectionBegin;
        if (m_overwriteMode)
            replace(m_bSelectionBegin, len, QByteArray(int(qMin<qint64>(len, std::numeric_limits<int>::max())), char(0)));
        else
            remove(m_bSelectionBegin, len);
    };
    const bool hasSelection = m_bSelectionBegin != m_bSelectionEnd;

    if (!m_readOnly) {
        if (event->matches(QKeySequence::Cut)) {
            setClipboardText(QString::fromLatin1(clipboardHexText(selectedData())));
            const qint64 begin = m_bSelectionBegin;
            clearSelection();
            setCursorPosition(2 * begin);
            resetSelection(2 * begin);
        } else if (event->matches(QKeySequence::Paste)) {
            QByteArray ba = QByteArray::fromHex(clipboardText().toLatin1());
            // An empty or unreadable clipboard pastes nothing (and records no step).
            if (!ba.isEmpty()) {
                qint64 count = ba.size();
                if (m_overwriteMode) {
                    count = qMin<qint64>(count, m_chunks->size() - m_bPosCurrent);
                    ba = ba.left(int(qMax<qint64>(0, count)));
                    if (count > 0)
                        replace(m_bPosCurrent, count, ba);
                } else {
                    m_undoStack->insert(m_bPosCurrent, ba);
                    refresh();
                }
                setCursorPosition(m_cursorPosition + 2 * qMax<qint64>(0, count));
                resetSelection(2 * m_bSelectionBegin);
            }
        } else if (event->matches(QKeySequence::Delete)) {
            // The edit re-applies the cursor, so the target byte is kept aside.
            qint64 target = m_bPosCurrent;
            if (hasSelection) {
                target = m_bSelectionBegin;
                clearSelection();
            } else if (m_overwriteMode) {
                replace(target, char(0));
            } else {
                remove(target, 1);
            }
            setCursorPosition(2 * target);
            resetSelection(2 * target);
        } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
            if (hasSelection) {
                m_bPosCurrent = m_bSelectionBegin;
                setCursorPosition(2 * m_bPosCurrent);
                const qint64 begin = m_bSelectionBegin;
                clearSelection();
                resetSelection(2 * begin);
            } else {
                const bool behindLastByte = m_cursorPosition / 2 == m_chunks->size();
                m_bPosCurrent -= 1;
                if (m_overwriteMode)
                    replace(m_bPosCurrent, char(0));
                else
                    remove(m_bPosCurrent, 1);
                // The edit re-applied the cursor, which put the current byte
                // back under it.
                if (!behindLastByte)
                    m_bPosCurrent -= 1;
                setCursorPosition(2 * m_bPosCurrent);
                resetSelection(2 * m_bPosCurrent);
            }
        } else if (event->matches(QKeySequence::Undo)) {
            undo();
        } else if (event->matches(QKeySequence::Redo) || isRedoChord(event)) {
            redo();
        } else {
            const Qt::KeyboardModifiers mods = event->modifiers();
            const bool plainKey = mods == Qt::NoModifier || mods == Qt::KeypadModifier
                                  || mods == Qt::ShiftModifier
                                  || mods == (Qt::AltModifier | Qt::ControlModifier)
                                  || mods == Qt::GroupSwitchModifier;
            const QString text = event->text();
            if (plainKey && !text.isEmpty()) {
                const ushort code = text.at(0).unicode();
                char key = code > 0xFF ? char(0) : char(code);
                if (!m_editAreaIsAscii && key >= 'A' && key <= 'Z')
                    key = char(key - 'A' + 'a');
                const bool accepted = m_editAreaIsAscii ? uchar(key) >= 0x20
                                                        : ((key >= '0' && key <= '9') || (key >= 'a' && key <= 'f'));
                if (accepted) {
                    if (hasSelection) {
                        // Overwrite mode types over the byte under the cursor,
                        // insert mode where the selection began.
                        const qint64 begin = m_bSelectionBegin;
                        clearSelection();
                        const qint64 target = m_overwriteMode ? m_bPosCurrent : begin;
                        setCursorPosition(2 * target);
                        resetSelection(2 * target);
                    }
                    if (!m_overwriteMode && m_cursorPosition % 2 == 0)
                        insert(m_bPosCurrent, char(0));
                    if (m_chunks->size() > 0) {
                        char newByte;
                        if (m_editAreaIsAscii) {
                            newByte = key;
                        } else {
                            QByteArray hex = m_chunks->data(m_bPosCurrent, 1).toHex();
                            if (hex.size() != 2)
                                hex = "00";
                            hex[int(m_cursorPosition % 2)] = key;
                            newByte = QByteArray::fromHex(hex).at(0);
                        }
                        replace(m_bPosCurrent, newByte);
                        const qint64 pos = m_cursorPosition + (m_editAreaIsAscii ? 2 : 1);
                        setCursorPosition(pos);
                        resetSelection(pos);
                    }
                }
            }
        }
    }

    // Copy works in read-only mode too.
    if (event->matches(QKeySequence::Copy))
        setClipboardText(QString::fromLatin1(clipboardHexText(selectedData())));

    // Tab and Backtab switch columns.
    if (event->key() == Qt::Key_Tab && !m_editAreaIsAscii) {
        m_editAreaIsAscii = true;
        setCursorPosition(m_cursorPosition);
    }
    if (event->key() == Qt::Key_Backtab && m_editAreaIsAscii) {
        m_editAreaIsAscii = false;
        setCursorPosition(m_cursorPosition);
    }

    refresh();
    QAbstractScrollArea::keyPressEvent(event);
}

void QHexEdit::mousePressEvent(QMouseEvent* event)
{
    m_blink = false;
    viewport()->update();
    const qint64 pos = cursorPositionAt(event->pos());
    if (pos >= 0) {
        if (event->button() != Qt::RightButton)
            resetSelection(pos);
        setCursorPosition(pos);
    }
}

void QHexEdit::mouseMoveEvent(QMouseEvent* event)
{
    m_blink = false;
    viewport()->update();
    const qint64 pos = cursorPositionAt(event->pos());
    if (pos >= 0) {
        setCursorPosition(pos);
        setSelection(pos);
    }
}
