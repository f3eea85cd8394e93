#pragma once

// What the block database asks of the renderers that draw block icons and
// top-down block images. The rendering subsystem implements both and
// registers factories with BlockDatabase::setRendererFactories at start-up;
// without them no icon or map colour is computed (indices stay -1).
//
// Both are called from several threads (GUI, style worker, pool threads);
// implementations serialise their own rendering.

#include <QPixmap>
#include <QString>

class BlockState;

class BlockIconRenderer
{
public:
    virtual ~BlockIconRenderer() = default;
    // Whether a render can be attempted now (an engine and a pack exist).
    // When false, callers keep asking later and cache nothing.
    virtual bool available() const { return true; }
    // The icon of a database entry, found by edition (0-4), category, id,
    // meta and variant (255: none); a null pixmap when there is nothing to
    // draw.
    virtual QPixmap renderIcon(int edition, const QString& category, const QString& id, const QString& meta,
                               quint8 variant) = 0;
};

class BlockTopRenderer
{
public:
    virtual ~BlockTopRenderer() = default;
    // As BlockIconRenderer::available.
    virtual bool available() const { return true; }
    // The top-down image of a block state (and its extra layers) with these
    // tint colours (ARGB) and the state's own tint kind; a null pixmap when
    // nothing of it can be drawn.
    virtual QPixmap renderTop(const BlockState& state, quint32 grass, quint32 foliage, quint32 water) = 0;
};
