#include "maps/sceneviewruler.h"

#include "widgets/uiscale.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

SceneViewRuler::SceneViewRuler(bool horizontal) : QWidget(nullptr), m_horizontal(horizontal)
{
    const float s = uiScale();
    if (horizontal) {
        setFixedHeight(int(s * 20));
        setStyleSheet(QStringLiteral("background: #232830; border-bottom: 1px solid #47505c;"));
    } else {
        setFixedWidth(int(s * 20));
        setStyleSheet(QStringLiteral("background: #232830; border-right: 1px solid #47505c;"));
    }
    setAttribute(Qt::WA_StyledBackground);
}

int SceneViewRuler::rulerLabelStep(float zoom)
{
    const float step = std::pow(2.0f, float(qRound(std::log2(zoom * 8.0f))));
    return std::max(1, int(step));
}

QString SceneViewRuler::labelText(double v)
{
    return QLocale(QLocale::English, QLocale::AnyCountry).toString(v, 'g', 6);
}

void SceneViewRuler::setParams(QPointF pos, double zoom)
{
    m_pos = pos;
    m_zoom = zoom;
    m_tickMode = zoom < 0.25 ? 0 : zoom <= 2.0 ? 1 : 2;
    update();
}

void SceneViewRuler::setHover(QPointF pos, bool hovering)
{
    m_hoverPos = pos;
    m_hovering = hovering;
    update();
}

double SceneViewRuler::axisPixel(double v, double centre, double length) const
{
    const double s = uiScale();
    return ((v - centre) / m_zoom + length / s / 2) * s;
}

QVector<SceneViewRuler::Tick> SceneViewRuler::ticks() const
{
    const double s = uiScale();
    const double length = m_horizontal ? width() : height();
    const double logical = length / s;
    const double c = m_horizontal ? m_pos.x() : m_pos.y();
    const double d = m_tickMode == 0 ? 1 : m_tickMode == 1 ? 16 : 512;
    // In doubles: the centre may lie at (or past) the edge of the int range.
    const double first = std::round(c / d) * d;
    const int count = int(std::ceil(logical / (d / m_zoom)));
    const double start = first - (count / 2) * d;
    const qint64 labelEvery = 16 * qint64(rulerLabelStep(float(m_zoom)));

    const QColor major(QStringLiteral("#56616f"));
    const QColor minor(QStringLiteral("#47505c"));
    QVector<Tick> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double v = start + i * d;
        if (v < double(INT_MIN) || v > double(INT_MAX))
            continue;
        const qint64 iv = qint64(v);
        Tick tick;
        tick.value = v;
        tick.pixel = axisPixel(v, c, length);
        tick.length = int(8 * s);
        tick.colour = minor;
        if (v == 0) {
            tick.colour = Qt::green;
            tick.length = int(20 * s);
        } else if (iv % 512 == 0) {
            tick.colour = major;
            tick.length = int(20 * s);
        } else if (iv % 16 == 0) {
            tick.colour = major;
            tick.length = iv % labelEvery == 0 ? int(20 * s) : int(14 * s);
        }
        tick.label = iv % 16 == 0 && iv % labelEvery == 0;
        out.append(tick);
    }
    return out;
}

double SceneViewRuler::hoverPixel() const
{
    const double c = m_horizontal ? m_pos.x() : m_pos.y();
    const double hv = std::clamp(m_horizontal ? m_hoverPos.x() : m_hoverPos.y(), double(INT_MIN), double(INT_MAX));
    return axisPixel(hv, c, m_horizontal ? width() : height());
}

void SceneViewRuler::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event); // the styled background
    const double s = uiScale();
    const QFont font = scaledFont(QStringLiteral("Lato"), 9, -1, false);
    const QFontMetrics metrics(font);
    QPainter painter(this);
    painter.setFont(font);

    const int W = width();
    const int H = height();
    const auto edgeLine = [&](double p, int len) {
        if (m_horizontal)
            painter.drawLine(int(p), H - len, int(p), H);
        else
            painter.drawLine(W - len, int(p), W, int(p));
    };

    const QVector<Tick> all = ticks();
    for (const Tick& tick : all) {
        painter.setPen(tick.colour);
        edgeLine(tick.pixel, tick.length);
    }

    // Labels run along the edge: the vertical ruler writes them turned.
    if (!m_horizontal)
        painter.rotate(-90);
    for (const Tick& tick : all) {
        if (!tick.label)
            continue;
        const double along = m_horizontal ? tick.pixel : -tick.pixel;
        const QString text = labelText(tick.value);
        const int w = metrics.horizontalAdvance(text);
        const int h = metrics.height();
        const int x = m_horizontal ? int(3 * s + along) : int((int(3 * s + along) - w) - 7 * s);
        const QRect box(x, 0, w, h);
        painter.fillRect(box, QColor(QStringLiteral("#242b32")));
        painter.setPen(QColor(QStringLiteral("#bfbfbf")));
        painter.drawText(box, Qt::AlignLeft, text);
    }
    if (!m_horizontal)
        painter.resetTransform();

    if (m_hovering) {
        painter.setPen(QColor(QStringLiteral("#228bf6")));
        edgeLine(hoverPixel(), int(20 * s));
    }
}
