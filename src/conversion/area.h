#pragma once

#include <QMetaType>
#include <QtGlobal>

// A rectangle of chunks of one dimension: the unit of work that the
// conversion hands to the chunk pipeline. Chunk coordinates; x2 and z2 are
// exclusive. Dimension: 0 overworld, 1 nether, 2 the End.
struct Area
{
    qint32 x1 = 0;
    qint32 x2 = 0;
    qint32 z1 = 0;
    qint32 z2 = 0;
    qint32 dimension = 0;
};
Q_DECLARE_METATYPE(Area)
