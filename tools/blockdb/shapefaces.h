#pragma once

// The full faces of a block's shape: the faces of its unit cube that the
// shape's boxes, taken together, cover whole. A face split over several
// boxes (a stair's back: its bottom slab and its step) is as full as one
// box's face, which is how the game judges what a fence, a pane or a wall
// joins and what a face hides.
//
// Threads: pure functions, no state.

#include <QByteArray>
#include <QVector>

namespace blockdb {

// `boxes`: each {minX, minY, minZ, maxX, maxY, maxZ} in block units (0-1),
// as the collision shape lists give them. The full faces as letters in the
// order N (z 0), S (z 1), W (x 0), E (x 1), D (y 0), U (y 1); empty for
// none.
QByteArray fullFaces(const QVector<QVector<double>>& boxes);

} // namespace blockdb
