#pragma once

// What the block database asks of the renderers that draw block icons and
// top-down block images. The rendering subsystem implements both and
// registers factories with BlockDatabase::setRendererFactories; without
// them no icon or map colour is computed (indices stay -1).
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
    // The icon of a database entry; a null pixmap when it cannot be drawn.
    virtual QPixmap renderIcon(int edition, const QString& category, const QString& id, const QString& meta,
                               int version) = 0;
};

class BlockTopRenderer
{
public:
    virtual ~BlockTopRenderer() = default;
    // The top-down image of a block state with these tint colours (ARGB);
    // a null pixmap when it cannot be drawn.
    virtual QPixmap renderTop(const BlockState& state, quint32 grass, quint32 foliage, quint32 water) = 0;
};
