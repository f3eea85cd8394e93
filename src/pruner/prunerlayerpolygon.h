#pragma once

#include "pruner/prunerlayer.h"

// The card of a polygon layer: title, delete button and thumbnail only; the
// polygon is edited on the map. GUI thread only.
class PrunerLayerPolygon : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerPolygon(const QString& title, const PrunerLayerProperties& properties);
};
