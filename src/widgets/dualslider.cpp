#include "widgets/dualslider.h"

#include "widgets/uiscale.h"

#include <QMouseEvent>
#include <QPainter>

DualSlider::DualSlider(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();
    m_upperHandle = new QWidget(this);
    m_upperHandle->setObjectName(QStringLiteral("upperHandle"));
    m_upperHandle->setAttribute(Qt::WA_StyledBackground);
    m_upperHandle->setStyleSheet(QStringLiteral("background-color: #2dc273; border-top-right-radius: ") + scaledCss(4)
                                 + QStringLiteral("px; border-top-left-radius: ") + scaledCss(4) + QStringLiteral("px;"));
    m_upperHandle->setFixedSize(int(36 * s), int(7 * s));
    m_upperHandle->setCursor(Qt::SizeVerCursor);
    m_upperHandle->installEventFilter(this);

    m_lowerHandle = new QWidget(this);
    m_lowerHandle->setObjectName(QStringLiteral("lowerHandle"));
    m_lowerHandle->setAttribute(Qt::WA_StyledBackground);
    m_lowerHandle->setStyleSheet(QStringLiteral("background-color: #2dc273; border-bottom-right-radius: ")
                                 + scaledCss(4) + QStringLiteral("px; border-bottom-left-radius: ") + scaledCss(4)
                                 + QStringLiteral("px;"));
    m_lowerHandle->setFixedSize(int(36 * s), int(7 * s));
    m_lowerHandle->setCursor(Qt::SizeVerCursor);
    m_lowerHandle->installEventFilter(this);

    // The handles are sized scaled already; this marks them (and the slider) done.
    applyDpiToWidget(this);
    applyDpiToChildren(this);
}

int DualSlider::clampToRange(int value) const
{
    if (value < m_minimum)
        return m_minimum;
    if (value > m_maximum)
        return m_maximum;
    return value;
}

void DualSlider::updateHeight()
{
    // A range whose minimum lies above its maximum gets no height, not a negative one.
    const qint64 units = qint64(m_maximum) - qint64(m_minimum) + 24;
    setFixedHeight(int(qMax<qint64>(0, qint64(units * double(uiScale())))));
    layoutHandles();
}

void DualSlider::setMinimum(int minimum)
{
    m_minimum = minimum;
    updateHeight();
}

void DualSlider::setMaximum(int maximum)
{
    m_maximum = maximum;
    updateHeight();
}

void DualSlider::addTick(int value)
{
    m_ticks.append(value);
    update();
}

void DualSlider::setCurrentMin(int currentMin)
{
    const int value = clampToRange(currentMin);
    if (value != m_currentMin)
        emit currentMinChanged(value);
    m_currentMin = value;
    layoutHandles();
}

void DualSlider::setCurrentMax(int currentMax)
{
    m_currentMax = clampToRange(currentMax);
    layoutHandles();
}

void DualSlider::layoutHandles()
{
    const double s = uiScale();
    const int H = height();
    m_upperHandle->move(int(6 * s), int(H - (double(m_currentMax) - m_minimum + 19) * s));
    m_lowerHandle->move(int(6 * s), int(H - (double(m_currentMin) - m_minimum + 12) * s));
    update();
}

bool DualSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_upperHandle || watched == m_lowerHandle) {
        const bool upper = watched == m_upperHandle;
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
            if (upper) {
                m_maxPressPos = global;
                m_draggingMax = true;
                m_maxAtPress = m_currentMax;
            } else {
                m_minPressPos = global;
                m_draggingMin = true;
                m_minAtPress = m_currentMin;
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            (upper ? m_draggingMax : m_draggingMin) = false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DualSlider::mouseMoveEvent(QMouseEvent* event)
{
    const double s = uiScale();
    const QPoint g = mapToGlobal(event->pos());
    if (m_draggingMax && s > 0) {
        const int n = qRound((g.y() - m_maxPressPos.y()) / s);
        const qint64 candidate = qint64(m_maxAtPress) - n;
        // Within [currentMin, maximum], and never below the minimum.
        qint64 value = qMin<qint64>(candidate, m_maximum);
        value = qMax<qint64>(value, m_currentMin);
        value = qMax<qint64>(value, m_minimum);
        const int before = m_currentMax;
        m_currentMax = int(value);
        layoutHandles();
        if (m_currentMax != before)
            emit currentMaxChanged(m_currentMax);
    } else if (m_draggingMin && s > 0) {
        const int n = qRound((g.y() - m_minPressPos.y()) / s);
        const qint64 candidate = qint64(m_minAtPress) - n;
        // Within [minimum, currentMax], and never above the maximum.
        qint64 value = qMax<qint64>(candidate, m_minimum);
        value = qMin<qint64>(value, m_currentMax);
        value = qMin<qint64>(value, m_maximum);
        if (int(value) != m_currentMin)
            emit currentMinChanged(int(value));
        m_currentMin = int(value);
        layoutHandles();
    }
    QWidget::mouseMoveEvent(event);
}

void DualSlider::paintEvent(QPaintEvent*)
{
    const double s = uiScale();
    const int H = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(scaledFont(QStringLiteral("Lato"), 9, -1, false));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x16, 0x18, 0x1e));
    painter.drawRoundedRect(QRectF(0, 0, int(48 * s), H), 6 * s, 6 * s);
    // Tick lines lie on whole pixel rows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int t : m_ticks) {
        const int yt = int(H - s * (double(t) - m_minimum + 12));
        painter.setPen(QColor(0x56, 0x61, 0x6f));
        painter.drawLine(int(15 * s), yt, int(31 * s), yt);
        painter.setPen(QColor(0x75, 0x80, 0x8f));
        painter.drawText(int(54 * s), int(4 * s + yt), QString::number(t));
    }
}
