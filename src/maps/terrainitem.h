#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QPixmap>
#include <QRectF>
#include <QUuid>

// One composition of the 2D map: the picture of a tile-aligned scene area
// (block coordinates) at one zoom, filled tile by tile as the renderer
// delivers them.
//
// Tiles are T = 16 * int(max(zoom, 1)) blocks square; the grid has
// cols = rect.width / T columns and rows = rect.height / T rows, tile
// (col, row) at index col * rows + row. `tileStates` holds one byte per tile
// (0 missing, 0xFF delivered); `inhabitedTimes` eight bytes per tile, the
// delivered qlonglong little-endian, 0xFF bytes until it arrives.
// `uuid` names the composition; tiles of another one are not taken.
struct TerrainItem
{
    QRectF rect;
    double zoom = 1.0; // blocks per pixel of `pixmap`
    QPixmap pixmap;
    QByteArray tileStates;
    QByteArray inhabitedTimes;
    QUuid uuid;

    // Blocks per tile side.
    int tileSize() const { return 16 * int(zoom > 1.0 ? zoom : 1.0); }
    int columns() const { return int(rect.width() / tileSize()); }
    int rows() const { return int(rect.height() / tileSize()); }
};
Q_DECLARE_METATYPE(TerrainItem)
