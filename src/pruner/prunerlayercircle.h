#pragma once

#include "pruner/prunerlayer.h"

// The card of a circle layer: X and Z of the centre (x1, y1) and the Radius,
// the distance to the rim point (x2, y2). Editing X or Z moves the circle and
// keeps its radius; a new radius keeps the rim point's direction (direction 0,
// towards increasing X, when the rim point lies on the centre). GUI thread
// only.
class PrunerLayerCircle : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerCircle(const QString& title, const PrunerLayerProperties& properties);

    void updateControls() override;

    CustomDoubleSpinBox* xSpinBox;
    CustomDoubleSpinBox* zSpinBox;
    CustomDoubleSpinBox* radiusSpinBox;

public slots:
    // Controls → record; emits layerUpdated().
    void updateProps();
};
