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
#include <QToolTip>
#include <QWheelEvent>
#include <QtDebug>

namespace {

constexpr int kPitch = 20;        // unscaled line pitch
constexpr int kBottomMargin = 5;  // unscaled room below the bottom line's baseline
constexpr int kWheelEntries = 4;  // entries per wheel notch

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
    m_scrollBar->setFixedWidth(10);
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

DebugWidget::View DebugWidget::visibleLines() const
{
    View view;
    const int v = visibleLineCount();
    if (v <= 0)
        return view;
    const float s = uiScale();
    const qint64 ring = Logger::kEntryCount;
    view.lines.reserve(v);

    QMutexLocker lock(m_logger->mutex());
    view.lineCount = m_logger->lineCount();
    const qint64 stored = qint64(m_logger->storedCount());
    if (stored == 0)
        return view;
    // Position 0 is the oldest stored entry.
    const qint64 oldestSlot = qint64(m_logger->writeIndex()) - stored;
    auto line = [&](qint64 position, int baseline) {
        const quint32 slot = quint32(((oldestSlot + position) % ring + ring) % ring);
        view.lines.append(Line{baseline, m_logger->entry(slot).line, m_logger->entryText(slot)});
    };
    if (stored < v) {
        // The list does not fill the panel: top down from the oldest.
        for (qint64 k = 0; k < stored; ++k)
            line(k, int(kPitch * (k + 1) * s));
    } else {
        // Bottom up from the entry before the view position. Positions below
        // a full panel's worth show the oldest entries, so no line is ever blank.
        const qint64 bottom = qBound(qint64(v), qint64(m_viewPosition), stored) - 1;
        const int bottomBaseline = height() - int(kBottomMargin * s);
        for (int k = 0; k < v; ++k)
            line(bottom - k, bottomBaseline - int(kPitch * k * s));
    }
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
    const QString luaPrefix = QStringLiteral("LUA-");
    // A line wider than the panel ends in an ellipsis (its whole text is the
    // line's tool tip) rather than at the scroll bar's edge.
    const int textWidth = qMax(0, m_scrollBar->x() - textX - int(4 * s));
    const QFontMetrics metrics = painter.fontMetrics();
    for (const Line& line : view.lines) {
        if (line.number != Logger::kContinuation) {
            painter.setPen(QColor(0x66, 0x66, 0x66));
            painter.drawText(numberX, line.baseline, QString::number(line.number));
        }
        const bool lua = line.text.startsWith(luaPrefix);
        painter.setPen(lua ? QColor(Qt::cyan) : QColor(Qt::white));
        const QString text = lua ? line.text.mid(luaPrefix.size()) : line.text;
        painter.drawText(textX, line.baseline, metrics.elidedText(text, Qt::ElideRight, textWidth));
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
            return line.text;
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
    // A panel that the list does not fill draws every entry whatever the
    // scroll value, so a new one always shows.
    const bool filling = stored <= quint64(qMax(0, visibleLineCount()));
    if (atEnd || value != m_viewPosition || filling) {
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
