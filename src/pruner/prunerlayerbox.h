#pragma once

#include "pruner/prunerlayer.h"

// The card of a box layer: X and Z of the corner (x1, y1), W and H up to the
// opposite corner (x2, y2). Editing X or Z moves the box and keeps its size.
// A record with x2 < x1 (or y2 < y1) shows 0 there; the next edit of any
// control makes the box that the controls show. GUI thread only.
class PrunerLayerBox : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerBox(const QString& title, const PrunerLayerProperties& properties);

    void updateControls() override;

    CustomDoubleSpinBox* xSpinBox;
    CustomDoubleSpinBox* zSpinBox;
    CustomDoubleSpinBox* widthSpinBox;
    CustomDoubleSpinBox* heightSpinBox;

public slots:
    // Controls → record; emits layerUpdated().
    void updateProps();
};
