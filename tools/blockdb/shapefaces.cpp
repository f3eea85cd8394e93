#include "shapefaces.h"

#include <algorithm>

namespace blockdb {

namespace {

// A box's rectangle on a face: its extent along the face's two axes.
struct Rect
{
    double u0, u1, v0, v1;
};

// Whether the rectangles together cover the unit square. Their edges cut
// the square into cells; each cell lies wholly inside or outside each
// rectangle, so testing its middle is enough.
bool coversSquare(const QVector<Rect>& rects)
{
    if (rects.isEmpty())
        return false;
    QVector<double> us = {0.0, 1.0}, vs = {0.0, 1.0};
    for (const Rect& r : rects) {
        for (double u : {r.u0, r.u1}) {
            if (u > 0.0 && u < 1.0)
                us.append(u);
        }
        for (double v : {r.v0, r.v1}) {
            if (v > 0.0 && v < 1.0)
                vs.append(v);
        }
    }
    std::sort(us.begin(), us.end());
    std::sort(vs.begin(), vs.end());
    for (int i = 0; i + 1 < us.size(); ++i) {
        if (us.at(i + 1) <= us.at(i))
            continue;
        const double u = (us.at(i) + us.at(i + 1)) / 2;
        for (int j = 0; j + 1 < vs.size(); ++j) {
            if (vs.at(j + 1) <= vs.at(j))
                continue;
            const double v = (vs.at(j) + vs.at(j + 1)) / 2;
            const bool inside = std::any_of(rects.begin(), rects.end(), [u, v](const Rect& r) {
                return r.u0 <= u && u <= r.u1 && r.v0 <= v && v <= r.v1;
            });
            if (!inside)
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray fullFaces(const QVector<QVector<double>>& boxes)
{
    // Per face: the axis across it (0 x, 1 y, 2 z), whether it lies at 1,
    // and its letter.
    static const struct
    {
        int axis;
        bool high;
        char letter;
    } kFaces[6] = {{2, false, 'N'}, {2, true, 'S'}, {0, false, 'W'}, {0, true, 'E'}, {1, false, 'D'}, {1, true, 'U'}};
    QByteArray out;
    for (const auto& f : kFaces) {
        const int a = (f.axis + 1) % 3, b = (f.axis + 2) % 3;
        QVector<Rect> onFace;
        for (const QVector<double>& box : boxes) {
            if (box.size() < 6)
                continue;
            const bool touches = f.high ? box.at(f.axis + 3) >= 1.0 : box.at(f.axis) <= 0.0;
            if (touches)
                onFace.append({box.at(a), box.at(a + 3), box.at(b), box.at(b + 3)});
        }
        if (coversSquare(onFace))
            out += f.letter;
    }
    return out;
}

} // namespace blockdb
