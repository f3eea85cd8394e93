#pragma once

#include <QVector>
#include <QWidget>

class CustomButton;
class Logger;
class QScrollBar;
class QWheelEvent;

// The debug log panel: paints the messages of a Logger's ring itself, each
// wrapped over as many rows as the panel's width needs (at spaces where there
// are any, else anywhere, and at line feeds), the message number in grey on
// its first row and the text in white (messages of Lua scripts, "LUA-"
// prefixed, in cyan). Its own scroll bar runs from 0 to the number of stored
// entries (pieces of at most 100 bytes); its value is the position one past
// the entry whose last character stands on the bottom row. While the value is
// at the maximum the panel follows new messages; otherwise it keeps its rows
// in view and offers "Jump To Present".
//
// The pieces of a message are joined before they are decoded and wrapped, so
// that a character cut between two pieces shows whole. A message of more than
// 32 pieces is wrapped in runs of 32 pieces (a row ends at each run's end), so
// that a repaint lays out a bounded amount of text however long a message is.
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

    // One row as painted: the baseline in pixels from the top, the message
    // number (Logger::kContinuation on every row but a message's first, which
    // alone draws a number), the row's text as drawn (without the "LUA-"
    // prefix), whether it is drawn in the scripts' colour, and the text of the
    // whole message (or of its run of 32 pieces) as stored.
    struct Line
    {
        int baseline = 0;
        quint64 number = 0;
        QString text;
        bool script = false;
        QString message;
    };
    struct View
    {
        quint64 lineCount = 0; // the Logger's latest message number
        QVector<Line> lines;
    };
    // What a repaint draws now, top row first: the rows that fit the panel's
    // height at the view position, laid out from a copy of the entries they
    // need, taken under the Logger's lock (the layout runs after it is let go).
    View visibleLines() const;
    // The rows that `text` takes at `width` pixels in the panel's font: broken
    // at line feeds (which no row holds), then wrapped at spaces: a word (a
    // path, a hyphenated name) is broken only when it is wider than a whole
    // row, after its last slash or hyphen that fits, else anywhere. A row
    // keeps the spaces it ends with, so that the
    // rows joined give the text without its line feeds. At least one row.
    QStringList wrapText(const QString& text, int width) const;
    // The width in pixels that the rows of text get beside a number column
    // for `lineCount` (the Logger's latest message number).
    int textWidth(quint64 lineCount) const;

    QScrollBar* scrollBar() const { return m_scrollBar; }
    CustomButton* jumpButton() const { return m_jumpButton; }
    int viewPosition() const { return m_viewPosition; }

    // The number of whole lines of 20 scaled pixels that the height holds.
    int visibleLineCount() const;
    // The whole message of the painted row at height `y` (its tool tip), or
    // empty.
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
    // Whether the last layout filled the panel's height: while it does not,
    // every new message shows, wherever the view stands.
    mutable bool m_filled = false;
    CustomButton* m_jumpButton = nullptr;
};
