#include "app/debugwidget.h"

#include "services/logger.h"
#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QGridLayout>
#include <QHelpEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QFontMetrics>
#include <QToolTip>
#include <QWheelEvent>
#include <QtDebug>
#include <cstring>

namespace {

constexpr int kPitch = 20;        // unscaled row pitch
constexpr int kBottomMargin = 5;  // unscaled room below the bottom row's baseline
constexpr int kWheelEntries = 4;  // entries per wheel notch
constexpr int kBarWidth = 10;     // the scroll bar's width
constexpr int kRunPieces = 32;    // pieces of one message wrapped together

const QByteArray kScriptPrefix = QByteArrayLiteral("LUA-");

bool isUtf8Continuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// The stored entries in order: position 0 is the oldest.
// REQUIRES: the logger's mutex held while the ring is read.
struct Ring
{
    const Logger& logger;
    qint64 stored;
    qint64 oldestSlot;

    const Logger::Entry& at(qint64 position) const
    {
        const qint64 ring = Logger::kEntryCount;
        return logger.entry(quint32(((oldestSlot + position) % ring + ring) % ring));
    }
    // Whether a message begins here. The oldest entry begins one even when
    // the pieces before it were pushed out of the ring.
    bool beginsMessage(qint64 position) const
    {
        return position == 0 || at(position).line != Logger::kContinuation;
    }
    qint64 messageStart(qint64 position) const
    {
        while (!beginsMessage(position))
            --position;
        return position;
    }
};

// A run of up to kRunPieces pieces of one message, copied out of the ring.
struct Run
{
    qint64 first = 0; // positions of its first and last pieces
    qint64 last = 0;
    qint64 start = 0; // the position where its message begins
    quint64 number = Logger::kContinuation;
    bool script = false;
    int prefix = 0;           // bytes of "LUA-" at the front of `bytes`
    QByteArray bytes;         // the run's text as stored
    QVector<int> pieceEnds;   // in `bytes`, the end of each piece
};

// The pieces of one run as the ring holds them, taken under the logger's
// lock: plain copies of fixed-size entries, so that the lock (which every
// logging thread takes) is held only for them; copyRun puts the text
// together once it is let go.
struct RawRun
{
    qint64 first = 0; // positions of the run's first and last pieces
    qint64 last = 0;
    qint64 start = 0; // the position where its message begins
    bool goesOn = false; // the message goes on after `last`
    Logger::Entry startPiece {}; // the piece at `start`
    QVector<Logger::Entry> pieces; // first .. last, then the next one when goesOn
};

// The run of the message beginning at `start` that holds `position`.
// REQUIRES: the logger's mutex held.
RawRun takeRun(const Ring& ring, qint64 start, qint64 position)
{
    RawRun raw;
    raw.start = start;
    raw.first = start + (position - start) / kRunPieces * kRunPieces;
    raw.last = raw.first;
    while (raw.last + 1 < ring.stored && raw.last + 1 < raw.first + kRunPieces && !ring.beginsMessage(raw.last + 1))
        ++raw.last;
    raw.goesOn = raw.last + 1 < ring.stored && !ring.beginsMessage(raw.last + 1);
    const qint64 end = raw.last + (raw.goesOn ? 1 : 0);
    raw.pieces.reserve(int(end - raw.first + 1));
    for (qint64 p = raw.first; p <= end; ++p)
        raw.pieces.append(ring.at(p));
    raw.startPiece = ring.at(start);
    return raw;
}

QByteArray pieceBytes(const Logger::Entry& e)
{
    return QByteArray(e.text, int(strnlen(e.text, Logger::kPieceBytes)));
}

// The run's text and numbers from its pieces; no lock needed.
Run copyRun(const RawRun& raw)
{
    Run run;
    run.start = raw.start;
    run.first = raw.first;
    run.last = raw.last;
    const int count = int(raw.last - raw.first + 1);
    for (int i = 0; i < count; ++i) {
        run.bytes += pieceBytes(raw.pieces.at(i));
        run.pieceEnds.append(run.bytes.size());
    }
    if (run.first != run.start) {
        // The character cut at the run's front belongs to the run before.
        int cut = 0;
        while (cut < 3 && cut < run.bytes.size() && isUtf8Continuation(run.bytes.at(cut)))
            ++cut;
        run.bytes.remove(0, cut);
        for (int& end : run.pieceEnds)
            end = qMax(0, end - cut);
    }
    if (raw.goesOn) {
        // The message goes on in the next run: take the rest of a character
        // cut at this run's end.
        const QByteArray next = pieceBytes(raw.pieces.at(count));
        int tail = 0;
        while (tail < 3 && tail < next.size() && isUtf8Continuation(next.at(tail)))
            ++tail;
        run.bytes += next.left(tail);
        run.pieceEnds.last() = run.bytes.size();
    }
    const quint64 number = raw.startPiece.line;
    if (number != Logger::kContinuation) {
        run.script = pieceBytes(raw.startPiece).startsWith(kScriptPrefix);
        if (run.first == run.start) {
            run.number = number;
            run.prefix = run.script ? kScriptPrefix.size() : 0;
        }
    }
    return run;
}

// The UTF-16 length of the first `bytes` bytes of a run's text.
int charsIn(const QByteArray& text, int bytes)
{
    return QString::fromUtf8(text.constData(), qBound(0, bytes, text.size())).size();
}

// A row of a run's text: where it starts and how long it is, in characters.
struct Span
{
    int start;
    int length;
};

// The rows of one line of text (no line feed in it) at `width` pixels. A row
// takes as many whole words (with the spaces after them) as fit; only a word
// wider than a whole row is broken, anywhere. A path or a hyphenated word is
// thus never broken at its slashes or hyphens while a space could end the row.
void wrapLine(const QString& text, int from, int to, const QFontMetrics& metrics, int width, QVector<Span>& spans)
{
    const auto fits = [&](int start, int end) {
        int shown = end;
        while (shown > start && text.at(shown - 1) == QLatin1Char(' '))
            --shown;
        return metrics.horizontalAdvance(text.mid(start, shown - start)) <= width;
    };
    int start = from;
    while (start < to) {
        // The end of each word and the spaces after it, as long as the row holds it.
        int end = start;
        for (int next = start; next < to;) {
            while (next < to && text.at(next) != QLatin1Char(' '))
                ++next;
            while (next < to && text.at(next) == QLatin1Char(' '))
                ++next;
            if (!fits(start, next))
                break;
            end = next;
        }
        if (end == start) {
            // One word wider than the row: as many characters as fit, at
            // least one, never half a surrogate pair.
            int low = start + 1;
            int high = to;
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                if (fits(start, mid))
                    low = mid;
                else
                    high = mid - 1;
            }
            end = low;
            if (end < to && text.at(end).isLowSurrogate())
                end = end - 1 > start ? end - 1 : end + 1;
            // A path or a hyphenated name breaks after its last slash or
            // hyphen that fits, where it has one.
            for (int at = end - 1; end < to && at > start; --at) {
                const QChar c = text.at(at);
                if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('-')) {
                    end = at + 1;
                    break;
                }
            }
        }
        spans.append(Span{start, end - start});
        start = end;
    }
}

QVector<Span> wrapSpans(const QString& text, const QFont& font, int width)
{
    QVector<Span> spans;
    const QFontMetrics metrics(font);
    width = qMax(1, width);
    int from = 0;
    for (;;) {
        int to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0)
            to = text.size();
        if (to == from)
            spans.append(Span{from, 0});
        else
            wrapLine(text, from, to, metrics, width, spans);
        if (to == text.size())
            break;
        from = to + 1;
    }
    return spans;
}

} // namespace

DebugWidget::DebugWidget(QWidget* parent) : DebugWidget(Logger::instance(), parent)
{
}

DebugWidget::DebugWidget(Logger* logger, QWidget* parent) : QWidget(parent), m_logger(logger)
{
    build();
}

void DebugWidget::build()
{
    const float s = uiScale();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: #0f1011; color: white;"));
    setFont(scaledFont(QStringLiteral("Lucida Console"), 10, -1, false));

    connect(m_logger, &Logger::msgReceived, this, &DebugWidget::updateRequested);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("debugScrollBar"));
    m_scrollBar->setFixedWidth(kBarWidth);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setValue(0);
    m_scrollBar->setStyleSheet(
        QStringLiteral("QScrollBar{background: #444; border: none; }QScrollBar::add-page, "
                       "QScrollBar::sub-page{background: #444;}QScrollBar:handle{background: #777;}"));
    grid->addWidget(m_scrollBar, 0, 1, 2, 1, Qt::AlignRight);

    m_jumpButton = new CustomButton(this);
    m_jumpButton->setObjectName(QStringLiteral("jumpButton"));
    m_jumpButton->setText(tr("Jump To Present"));
    m_jumpButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #333; border-radius: ")
                                + QString::number(4 * s, 'g', 6)
                                + QStringLiteral("px;} CustomButton:hover{background-color: #555;}"));
    setScaledFontSize(m_jumpButton, 10);
    // The lightest weight the program ships a face for; thinner faces that a
    // system may hold would draw the white text grey.
    setFontWeight(m_jumpButton, QFont::Normal);
    m_jumpButton->setColor(Qt::white);
    m_jumpButton->setFixedHeight(int(30 * s));
    m_jumpButton->setMinimumWidth(int(130 * s));
    connect(m_jumpButton, &QAbstractButton::clicked, this, &DebugWidget::scrollToBottom);
    auto* buttonGrid = new QGridLayout;
    buttonGrid->setContentsMargins(10, 10, 10, 10);
    // At the lower right corner, clear of the newest lines' numbers and text.
    buttonGrid->addWidget(m_jumpButton, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    grid->addLayout(buttonGrid, 1, 0);
    m_jumpButton->hide();

    connect(m_scrollBar, &QScrollBar::valueChanged, this, &DebugWidget::scrollBarChanged);
    // A panel built after messages were logged follows the end from the start.
    updateRequested();
}

int DebugWidget::visibleLineCount() const
{
    const double pitch = kPitch * double(uiScale());
    return pitch > 0 ? int(height() / pitch) : 0;
}

int DebugWidget::textWidth(quint64 lineCount) const
{
    const float s = uiScale();
    const int column = fontMetrics().horizontalAdvance(QString::number(lineCount)) + 15;
    // Clear of the scroll bar by 4 pixels.
    return width() - kBarWidth - int(column * s) - int(4 * s);
}

QStringList DebugWidget::wrapText(const QString& text, int width) const
{
    QStringList rows;
    for (const Span& span : wrapSpans(text, font(), width))
        rows.append(text.mid(span.start, span.length));
    return rows;
}

DebugWidget::View DebugWidget::visibleLines() const
{
    View view;
    const int v = visibleLineCount();
    if (v <= 0) {
        m_filled = true;
        return view;
    }

    // Taken under the lock: the run that holds the bottom entry and the runs
    // above it, bottom up. Each run takes at least one row, so v runs fill
    // the panel. When the oldest entry is reached first, the runs after the
    // bottom one too, oldest first, in case the panel shows the oldest rows.
    QVector<RawRun> rawAbove;
    QVector<RawRun> rawAfter;
    qint64 bottom = 0;
    {
        QMutexLocker lock(m_logger->mutex());
        view.lineCount = m_logger->lineCount();
        const qint64 stored = qint64(m_logger->storedCount());
        if (stored == 0) {
            m_filled = false;
            return view;
        }
        const Ring ring{*m_logger, stored, qint64(m_logger->writeIndex()) - stored};
        bottom = qBound<qint64>(1, m_viewPosition, stored) - 1;
        qint64 position = bottom;
        qint64 start = ring.messageStart(position);
        for (;;) {
            rawAbove.append(takeRun(ring, start, position));
            if (rawAbove.size() >= v || rawAbove.last().first == 0)
                break;
            position = rawAbove.last().first - 1;
            if (position < start)
                start = ring.messageStart(position);
        }
        const RawRun* previous = &rawAbove.first();
        while (rawAbove.size() + rawAfter.size() < v && previous->last + 1 < stored) {
            position = previous->last + 1;
            rawAfter.append(takeRun(ring, ring.beginsMessage(position) ? position : previous->start, position));
            previous = &rawAfter.last();
        }
    }
    // The text is put together with the lock let go: logging threads wait
    // for none of it.
    QVector<Run> above;
    QVector<Run> after;
    above.reserve(rawAbove.size());
    after.reserve(rawAfter.size());
    for (const RawRun& raw : qAsConst(rawAbove))
        above.append(copyRun(raw));
    for (const RawRun& raw : qAsConst(rawAfter))
        after.append(copyRun(raw));

    // Laid out with the lock let go.
    const int width = textWidth(view.lineCount);
    const QFont font = this->font();
    // Appends the rows of a run to `out` until it holds v, top down or bottom
    // up; with `end` at 0 or more, only the rows up to the one that holds the
    // character before `end`.
    auto rowsOf = [&](const Run& run, int end, QVector<Line>& out, bool bottomUp) {
        const QString message = QString::fromUtf8(run.bytes);
        const QString text = message.mid(run.prefix);
        const QVector<Span> spans = wrapSpans(text, font, width);
        int lastRow = spans.size() - 1;
        if (end >= 0) {
            lastRow = 0;
            for (int k = 1; k < spans.size() && spans[k].start < end; ++k)
                lastRow = k;
        }
        for (int i = 0; i <= lastRow && out.size() < v; ++i) {
            const int k = bottomUp ? lastRow - i : i;
            out.append(Line{0, k == 0 ? run.number : Logger::kContinuation, text.mid(spans[k].start, spans[k].length),
                            run.script, message});
        }
    };

    // Bottom up from the row that holds the bottom entry's last character.
    QVector<Line> rows;
    const Run& last = above.first();
    rowsOf(last, qMax(0, charsIn(last.bytes, last.pieceEnds[int(bottom - last.first)]) - last.prefix), rows, true);
    for (int i = 1; i < above.size() && rows.size() < v; ++i)
        rowsOf(above[i], -1, rows, true);

    const float s = uiScale();
    if (rows.size() >= v) {
        const int bottomBaseline = height() - int(kBottomMargin * s);
        view.lines.reserve(v);
        for (int k = rows.size() - 1; k >= 0; --k) {
            rows[k].baseline = bottomBaseline - int(kPitch * k * s);
            view.lines.append(rows[k]);
        }
    } else {
        // The rows up to the bottom entry do not fill the panel: it shows the
        // oldest rows top down, and the list's end when it is that short.
        for (int i = above.size() - 1; i >= 0; --i)
            rowsOf(above[i], -1, view.lines, false);
        for (const Run& run : after)
            rowsOf(run, -1, view.lines, false);
        for (int k = 0; k < view.lines.size(); ++k)
            view.lines[k].baseline = int(kPitch * (k + 1) * s);
    }
    m_filled = view.lines.size() >= v;
    return view;
}

void DebugWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const View view = visibleLines();
    if (view.lines.isEmpty())
        return;
    const float s = uiScale();
    painter.setFont(font());
    const int column = painter.fontMetrics().horizontalAdvance(QString::number(view.lineCount)) + 15;
    const int textX = int(column * s);
    const int numberX = int(5 * s);
    for (const Line& line : view.lines) {
        if (line.number != Logger::kContinuation) {
            painter.setPen(QColor(0x66, 0x66, 0x66));
            painter.drawText(numberX, line.baseline, QString::number(line.number));
        }
        painter.setPen(line.script ? QColor(Qt::cyan) : QColor(Qt::white));
        painter.drawText(textX, line.baseline, line.text);
    }
}

bool DebugWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = lineTextAt(help->pos().y());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

QString DebugWidget::lineTextAt(int y) const
{
    const int pitch = int(kPitch * uiScale());
    const View view = visibleLines();
    for (const Line& line : view.lines) {
        if (y > line.baseline - pitch && y <= line.baseline + int(kBottomMargin * uiScale()))
            return line.message;
    }
    return QString();
}

void DebugWidget::printTest()
{
    for (int i = 0; i < 100; ++i)
        qDebug().noquote() << QStringLiteral("This is a number ")
                                  + QString::number(QRandomGenerator::global()->bounded(RAND_MAX));
}

void DebugWidget::updateRequested()
{
    int value = m_scrollBar->value();
    const int oldMaximum = m_scrollBar->maximum();
    const bool atEnd = value == oldMaximum;

    quint64 pieces;
    quint64 stored;
    {
        QMutexLocker lock(m_logger->mutex());
        pieces = m_logger->pieceCount();
        stored = m_logger->storedCount();
    }
    const quint64 added = pieces - m_seenPieces;
    m_seenPieces = pieces;
    // Entries pushed out of the ring since the last update: every position
    // moves back by as many, so the same entries stay in view.
    const qint64 dropped = qint64(oldMaximum) + qint64(added) - qint64(stored);

    {
        // The value is set here; scrollBarChanged must not run again for it.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setMaximum(int(stored));
        if (atEnd) {
            m_scrollBar->setValue(int(stored));
        } else if (dropped > 0) {
            m_scrollBar->setValue(int(qMax<qint64>(0, value - dropped)));
            m_viewPosition = int(qMax<qint64>(0, m_viewPosition - dropped));
        }
        if (height() > 0)
            m_scrollBar->setPageStep(int(stored * kPitch * double(uiScale()) / height()));
    }

    value = m_scrollBar->value();
    // A panel that the list did not fill draws every row whatever the
    // scroll value, so a new message always shows.
    if (atEnd || value != m_viewPosition || !m_filled) {
        m_viewPosition = value;
        update();
    }
    showButtonFor(value);
}

void DebugWidget::showButtonFor(int value)
{
    m_jumpButton->setVisible(value != m_scrollBar->maximum());
}

void DebugWidget::scrollBarChanged()
{
    showButtonFor(m_scrollBar->value());
    updateRequested();
}

void DebugWidget::scrollToBottom()
{
    m_scrollBar->setValue(m_scrollBar->maximum());
}

void DebugWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (qAbs(delta.x()) > qAbs(delta.y()))
        return; // a horizontal wheel does not scroll the log
    const qint64 d = delta.y();
    // Any movement counts as at least one notch.
    const qint64 steps = d > 0 ? (d + 119) / 120 : (d - 119) / 120;
    const qint64 target = qint64(m_scrollBar->value()) - kWheelEntries * steps;
    m_scrollBar->setValue(int(qBound<qint64>(m_scrollBar->minimum(), target, m_scrollBar->maximum())));
}
