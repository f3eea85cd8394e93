#include "widgets/twohalfeasing.h"

#include <QEasingCurve>

qreal twoHalfEasing(qreal progress)
{
    static const QEasingCurve outCubic(QEasingCurve::OutCubic);
    if (progress < 0.5)
        return 0.5 * outCubic.valueForProgress(2.0 * progress);
    return 0.5 + 0.5 * outCubic.valueForProgress(2.0 * progress - 1.0);
}
