#pragma once

#include <QMetaType>
#include <QPolygonF>
#include <QRectF>
#include <QLineF>
#include <QtGlobal>

// One pruner layer as a plain value: its kind and its geometry or time
// threshold. Coordinates are map coordinates in chunk units (blocks / 16):
// chunk (cx, cz) covers [cx, cx + 1) × [cz, cz + 1).
//
// Per kind: a box has the corners (x1, y1) ≤ (x2, y2); a circle its centre
// (x1, y1) and a point on its rim (x2, y2); a split selects the half-plane
// ahead of (x1, y1) in the direction of (x2, y2); a polygon keeps its
// vertices closed (the first one repeated at the end); a time layer keeps its
// comparison mode in x1 (0 greater than, 1 equal to, 2 less than) and its
// InhabitedTime threshold in game ticks in `time`. Fields a kind does not use
// are ignored.
struct PrunerLayerProperties
{
    enum Type : qint32 { NONE = 0, BOX = 1, CIRCLE = 2, SPLIT = 3, POLYGON = 4, TIME = 5 };

    Type type = NONE;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    qint64 time = 0;
    QPolygonF polygon;
};
Q_DECLARE_METATYPE(PrunerLayerProperties)

// The closed polygon of `rect` clipped to the half-plane ahead of the line's
// first point in the line's direction: q is kept when
// (q − p1) · (p2 − p1) > 0, so points on the cut count as outside. One
// clipping pass against one edge; a rectangle wholly outside gives an empty
// polygon, any other result repeats its first point at the end.
QPolygonF halfPlanePolygon(const QRectF& rect, const QLineF& line);
