#pragma once

#include <QRect>
#include <QtGlobal>

// Easing of the sliding loading animations: the period's first half runs an
// OutCubic curve from 0 to 0.5, the second half another from 0.5 to 1. With
// key values 0 → 1 → 0 the offset decelerates both out and back.
qreal twoHalfEasing(qreal progress);

// The sliding piece of those animations for a contents rectangle and an
// offset in [0, 1]: a third of the width plus `margin` on each side, kept
// inside the contents (left and right inclusive).
QRect slidingRect(const QRect& contents, double offset, int margin);
