#include "widgets/switcher.h"

#include "widgets/uiscale.h"

#include <QPainter>

Switcher::Switcher(QWidget* parent) : QPushButton(parent)
{
    setCheckable(true);
    const float s = uiScale();
    setFixedSize(int(40 * s), int(20 * s));
    setCursor(Qt::PointingHandCursor);
}

void Switcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double R = height() / 2.0;
    const bool on = isChecked();
    painter.setBrush(on && isEnabled() ? QColor(0x43, 0xa9, 0x75) : QColor(0x47, 0x50, 0x5c));
    painter.drawRoundedRect(rect(), R, R);
    const double r = 0.75 * R;
    const double cx = on ? 3 * R : R;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(cx - r, R - r, 2 * r, 2 * r));
}
