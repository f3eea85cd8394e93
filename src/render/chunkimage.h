#pragma once

#include <QPixmap>

class ChunkRenderable;

// The top-down image of a render-only chunk, drawn for the 2D map.
//
// `scale` is the map's blocks per pixel, minY..maxY the vertical slice
// (inclusive). Pixels per block ppb = trunc(clamp(1 / scale, 1, 16)). Up to
// scale 1 the image is 16 * ppb pixels square, one ppb square per column;
// above it one pixel from column (0, 0), except at exactly 2.0: 2 x 2 pixels
// from the corner columns (0, 0), (15, 0), (0, 15), (15, 15). A scale that
// is not a positive finite number is taken as 1.
//
// From scale 0.25 up each column is one flat colour: its highest visible
// block's map colour (tinted by the block's biome, shaded by the relief at
// scale 1 and below), seen through water darkened by the water's depth
// within the section of its surface. Below 0.25 each column is built from
// the blocks' top views, drawn through water darkened with its depth.
//
// Threads: runs on pool threads, many chunks at once. It reads the block
// database's icons under their lock; texture mode draws missing top views
// through the database's top-view generator (one request per distinct
// block, water state and tint of a section in one call).
class ChunkImage
{
public:
    static QPixmap render(const ChunkRenderable& chunk, double scale, int minY, int maxY);
};
