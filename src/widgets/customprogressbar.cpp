#include "widgets/customprogressbar.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

CustomProgressBar::CustomProgressBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

void CustomProgressBar::setColor(int index)
{
    colorIndex = index;
    update();
}

void CustomProgressBar::setState(int newState)
{
    state = newState;
    update();
}

void CustomProgressBar::updateProgress(int newValue)
{
    value = double(newValue);
    update();
}

int CustomProgressBar::getPercentage()
{
    // A maximum of 0 (nothing to do) and NaN never reach the int conversion,
    // whose result would be undefined.
    if (maximum == 0.0)
        return value >= 0.0 ? 100 : 0;
    const double percent = value / maximum * 100.0;
    if (std::isnan(percent))
        return 0;
    if (percent >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (percent <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(percent);
}

double CustomProgressBar::fillFraction() const
{
    if (value == maximum)
        return 1.0;
    const double f = value / maximum;
    // A value past the maximum is clipped by the track anyway.
    if (!(f > 0.0))
        return 0.0;
    return f > 1.0 ? 1.0 : f;
}

void CustomProgressBar::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor track(0x37, 0x3f, 0x49);
        p.setBrush(track);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const double radius = height() / 2.0;
        p.drawRoundedRect(rect(), radius, radius);

        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        switch (colorIndex) {
        case 0:
            p.setBrush(QColor(0x43, 0xa9, 0x75));
            break;
        case 1:
            p.setBrush(QColor(0xc7, 0x80, 0x30));
            break;
        case 2:
            p.setBrush(QColor(0xc0, 0x40, 0x40));
            break;
        default:
            p.setBrush(track);
            break;
        }
        if (state == 0)
            p.drawRect(QRect(0, 0, int(width() * fillFraction()), height()));
        else if (state == 1)
            p.drawRect(rect());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
