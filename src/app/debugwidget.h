#pragma once

#include <QVector>
#include <QWidget>

class CustomButton;
class Logger;
class QScrollBar;
class QWheelEvent;

// The debug log panel: paints the entries of a Logger's ring itself, one line
// per stored entry, the message number in grey and the text in white (lines
// of Lua scripts, "LUA-" prefixed, in cyan). Its own scroll bar runs from 0 to
// the number of stored entries; its value is the position one past the bottom
// line. While the value is at the maximum the panel follows new messages;
// otherwise it keeps its entries in view and offers "Jump To Present".
//
// GUI thread only. Other threads append to the Logger at any time: the panel
// reads the counters and the visible entries only while holding
// Logger::mutex(), for a bounded copy, and never logs while holding it.
class DebugWidget : public QWidget
{
    Q_OBJECT
public:
    // Shows the process-wide Logger.
    explicit DebugWidget(QWidget* parent = nullptr);
    // Shows `logger`, which must outlive the panel.
    explicit DebugWidget(Logger* logger, QWidget* parent = nullptr);

    // One line as painted: the baseline in pixels from the top, the message
    // number (Logger::kContinuation on the second and later pieces of a
    // message, which draw no number) and the entry's text as stored.
    struct Line
    {
        int baseline = 0;
        quint64 number = 0;
        QString text;
    };
    struct View
    {
        quint64 lineCount = 0; // the Logger's latest message number
        QVector<Line> lines;
    };
    // What a repaint draws now: a copy taken under the Logger's lock of the
    // entries that fit the panel's height at the view position.
    View visibleLines() const;

    QScrollBar* scrollBar() const { return m_scrollBar; }
    CustomButton* jumpButton() const { return m_jumpButton; }
    int viewPosition() const { return m_viewPosition; }

    // The number of whole lines of 20 scaled pixels that the height holds.
    int visibleLineCount() const;
    // The whole text of the painted line at height `y` (its tool tip; a
    // line wider than the panel is painted cut with an ellipsis), or empty.
    QString lineTextAt(int y) const;

public slots:
    // Writes 100 debug messages through the Qt debug output.
    void printTest();
    // Follows the Logger's counters after new messages and scroll changes.
    void updateRequested();
    // Shows the button unless the view is at the end, then updates.
    void scrollBarChanged();
    void scrollToBottom();

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void showButtonFor(int value);

    Logger* m_logger;
    QScrollBar* m_scrollBar = nullptr;
    int m_viewPosition = 0;
    quint64 m_seenPieces = 0;
    CustomButton* m_jumpButton = nullptr;
};
