#include "render/prunerlayerproperties.h"

QPolygonF halfPlanePolygon(const QRectF& rect, const QLineF& line)
{
    const QPointF p1 = line.p1();
    const QPointF dir = line.p2() - p1;
    const auto side = [&](const QPointF& q) { return QPointF::dotProduct(q - p1, dir); };
    const QPointF corners[4] = {QPointF(rect.x(), rect.y()), QPointF(rect.x() + rect.width(), rect.y()),
                                QPointF(rect.x() + rect.width(), rect.y() + rect.height()),
                                QPointF(rect.x(), rect.y() + rect.height())};
    // Where the segment c→n crosses the cut; called only when exactly one
    // end is inside, so the two sides differ and the division is safe.
    const auto cross = [&](const QPointF& c, const QPointF& n) {
        const double sc = side(c);
        const double sn = side(n);
        return c + (n - c) * (sc / (sc - sn));
    };
    QPolygonF out;
    for (int i = 0; i < 4; ++i) {
        const QPointF& c = corners[i];
        const QPointF& n = corners[(i + 1) % 4];
        const bool cIn = side(c) > 0;
        const bool nIn = side(n) > 0;
        if (cIn) {
            out << c;
            if (!nIn)
                out << cross(c, n);
        } else if (nIn) {
            out << cross(c, n);
        }
    }
    if (!out.isEmpty())
        out << out.first();
    return out;
}
