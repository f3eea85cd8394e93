#include "widgets/twohalfeasing.h"

#include <QEasingCurve>

qreal twoHalfEasing(qreal progress)
{
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    if (progress < 0.5)
        return 0.5 * outCubic.valueForProgress(2.0 * progress);
    return 0.5 + 0.5 * outCubic.valueForProgress(2.0 * progress - 1.0);
}

QRect slidingRect(const QRect& contents, double offset, int margin)
{
    const int w = contents.width();
    const int third = w / 3;
    const double p = (w + third) * offset;
    int left = int(p - third - margin);
    int right = int(p + margin);
    if (right < margin)
        right = margin;
    if (right >= w)
        right = w - 1;
    if (left > w - margin)
        left = w - margin;
    if (left < 0)
        left = 0;
    QRect r = contents;
    r.setLeft(left);
    r.setRight(right);
    return r;
}
