#pragma once

#include <QAbstractScrollArea>
#include <QBrush>
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QPen>

class HexChunks;
class UndoStack;

// A scroll area that shows bytes as rows of an address column, a hex column
// and an ASCII column, with a cursor, a selection and highlighting of changed
// bytes, and edits them with undo.
//
// The content lives in a HexChunks store over an internal buffer; every edit
// goes through the widget's UndoStack. Only the rows on screen are read from
// the store. Cursor positions are in nibbles (two per byte); selection bounds
// are in bytes (end exclusive). GUI thread only.
class QHexEdit : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(bool addressArea READ addressArea WRITE setAddressArea)
    Q_PROPERTY(QColor addressAreaColor READ addressAreaColor WRITE setAddressAreaColor)
    Q_PROPERTY(QColor addressFontColor READ addressFontColor WRITE setAddressFontColor)
    Q_PROPERTY(QColor asciiAreaColor READ asciiAreaColor WRITE setAsciiAreaColor)
    Q_PROPERTY(QColor asciiFontColor READ asciiFontColor WRITE setAsciiFontColor)
    Q_PROPERTY(QColor hexFontColor READ hexFontColor WRITE setHexFontColor)
    Q_PROPERTY(qint64 addressOffset READ addressOffset WRITE setAddressOffset)
    Q_PROPERTY(int addressWidth READ addressWidth WRITE setAddressWidth)
    Q_PROPERTY(bool asciiArea READ asciiArea WRITE setAsciiArea)
    Q_PROPERTY(int bytesPerLine READ bytesPerLine WRITE setBytesPerLine)
    Q_PROPERTY(qint64 cursorPosition READ cursorPosition WRITE setCursorPosition)
    Q_PROPERTY(QByteArray data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(bool hexCaps READ hexCaps WRITE setHexCaps)
    Q_PROPERTY(bool dynamicBytesPerLine READ dynamicBytesPerLine WRITE setDynamicBytesPerLine)
    Q_PROPERTY(bool highlighting READ highlighting WRITE setHighlighting)
    Q_PROPERTY(QColor highlightingColor READ highlightingColor WRITE setHighlightingColor)
    Q_PROPERTY(bool overwriteMode READ overwriteMode WRITE setOverwriteMode NOTIFY overwriteModeChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QFont font READ font WRITE setFont)

public:
    explicit QHexEdit(QWidget* parent = nullptr);
    ~QHexEdit() override;

    // ---- properties ----
    bool addressArea() const { return m_addressArea; }
    void setAddressArea(bool addressArea);
    QColor addressAreaColor() const { return m_addressAreaColor; }
    void setAddressAreaColor(const QColor& color);
    QColor addressFontColor() const { return m_addressFontColor; }
    void setAddressFontColor(const QColor& color);
    QColor asciiAreaColor() const { return m_asciiAreaColor; }
    void setAsciiAreaColor(const QColor& color);
    // Stored and read back; the ASCII column is drawn with the hex pen.
    QColor asciiFontColor() const { return m_asciiFontColor; }
    void setAsciiFontColor(const QColor& color);
    QColor hexFontColor() const { return m_hexFontColor; }
    void setHexFontColor(const QColor& color);
    qint64 addressOffset() const { return m_addressOffset; }
    void setAddressOffset(qint64 offset);
    // The larger of the minimum set here and the digits of the largest
    // address a row can show: the end of the data plus the address offset.
    int addressWidth() const;
    void setAddressWidth(int width);
    bool asciiArea() const { return m_asciiArea; }
    void setAsciiArea(bool asciiArea);
    int bytesPerLine() const { return m_bytesPerLine; }
    void setBytesPerLine(int count);
    qint64 cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(qint64 position);
    QByteArray data();
    void setData(const QByteArray& data);
    bool hexCaps() const { return m_hexCaps; }
    void setHexCaps(bool isCaps);
    bool dynamicBytesPerLine() const { return m_dynamicBytesPerLine; }
    void setDynamicBytesPerLine(bool isDynamic);
    bool highlighting() const { return m_highlighting; }
    void setHighlighting(bool mode);
    QColor highlightingColor() const { return m_highlightingColor; }
    void setHighlightingColor(const QColor& color);
    bool overwriteMode() const { return m_overwriteMode; }
    void setOverwriteMode(bool overwriteMode);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    void setFont(const QFont& font);

    // ---- editing (each goes through the undo stack, then refresh()) ----
    void insert(qint64 pos, char ch);
    void remove(qint64 pos, qint64 len = 1);
    void replace(qint64 pos, char ch);
    void replace(qint64 pos, qint64 len, const QByteArray& ba);

    // ---- cursor and selection ----
    // Hit test of a viewport point; also picks the column under it. -1 outside
    // the hex and ASCII columns.
    qint64 cursorPositionAt(const QPoint& point);
    void resetSelection(qint64 pos);
    void setSelection(qint64 pos);
    qint64 selectionBegin() const { return m_bSelectionBegin; }
    qint64 selectionEnd() const { return m_bSelectionEnd; }
    QByteArray selectedData();
    void ensureVisible();

    // Whether the undo history is away from its start since the last setData.
    bool isModified() const { return m_modified; }
    const UndoStack* undoStack() const { return m_undoStack; }
    // True while the cursor stands in the ASCII column.
    bool asciiEditArea() const { return m_editAreaIsAscii; }
    int rowsShown() const { return int(m_rowsShown); }
    qint64 firstByteShown() const { return m_bPosFirst; }

signals:
    void currentAddressChanged(qint64 address);
    void currentSizeChanged(qint64 size);
    void dataChanged();
    void overwriteModeChanged(bool state);
    void scrollPageStepAdjusted(int lineCount);

public slots:
    void redo();
    void undo();
    void updateCursor();
    void adjust();
    void dataChangedPrivate(int idx = 0);
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The cursor is drawn green with focus and grey without: repaint on change.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void init();
    void readBuffers();
    QString hexText(const QByteArray& bytes) const;
    QByteArray clipboardHexText(const QByteArray& bytes) const;

    // Font metrics, in pixels.
    int m_pxCharWidth = 0;
    int m_pxCharHeight = 0;
    int m_pxPosHexX = 0;
    int m_pxPosAdrX = 0;
    int m_pxPosAsciiX = 0;
    int m_pxGapAdr = 0;
    int m_pxGapAdrHex = 0;
    int m_pxGapHexAscii = 0;
    int m_pxCursorWidth = 0;
    int m_pxSelectionSub = 0;
    int m_pxCursorX = 0;
    int m_pxCursorY = 0;

    // Byte positions.
    qint64 m_bSelectionBegin = 0;
    qint64 m_bSelectionEnd = 0;
    qint64 m_bSelectionInit = 0;
    qint64 m_bPosFirst = 0;
    qint64 m_bPosLast = 0;
    qint64 m_bPosCurrent = 0;

    // Property values.
    bool m_addressArea = true;
    QColor m_addressAreaColor;
    QColor m_asciiAreaColor;
    QColor m_addressFontColor;
    QColor m_asciiFontColor;
    QColor m_hexFontColor;
    int m_addressWidth = 4;
    bool m_asciiArea = true;
    qint64 m_addressOffset = 0;
    int m_bytesPerLine = 16;
    int m_hexCharsInLine = 47;
    bool m_highlighting = true;
    bool m_overwriteMode = true;
    QBrush m_brushSelection;
    QPen m_penSelection;
    QBrush m_brushHighlighted;
    QPen m_penHighlighted; // text on changed bytes, readable on their colour
    QColor m_selectionColor;
    QColor m_highlightingColor;
    bool m_readOnly = false;
    bool m_hexCaps = false;
    bool m_dynamicBytesPerLine = true;

    bool m_editAreaIsAscii = false;
    int m_addrDigits = 0;
    bool m_blink = false; // cursor visible

    QBuffer m_bData;
    HexChunks* m_chunks = nullptr;
    qint64 m_cursorPosition = 0; // nibbles
    QRect m_cursorRect;
    QByteArray m_dataShown;
    QByteArray m_hexDataShown; // lower case, two characters per byte
    QByteArray m_markedShown;
    qint64 m_lastEventSize = 0;
    bool m_modified = false;
    qint64 m_rowsShown = 0;
    UndoStack* m_undoStack = nullptr;
};
