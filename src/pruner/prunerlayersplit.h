#pragma once

#include "pruner/prunerlayer.h"

// The card of a split layer. The record holds p1 = (x1, y1) and p2 =
// (x2, y2); the split's boundary runs through p1 at right angles to p1→p2
// and selects the side p1→p2 points to, so only p1 and that direction
// matter. The card shows p1 as X and Z and the direction as a compass
// bearing "Angle" in degrees: 0 towards decreasing Z, 90 towards increasing
// X, 180 towards increasing Z, 270 towards decreasing X, shown to hundredths
// like the other cards' numbers. Editing X or Z moves p2 with p1 and keeps the
// exact direction; a new Angle turns p2 around p1 at its distance (coincident
// points stay coincident and show 90). GUI thread only.
class PrunerLayerSplit : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerSplit(const QString& title, const PrunerLayerProperties& properties);

    // Also emits updateThumbnailRequested(), never layerUpdated().
    void updateControls() override;

    // The bearing of p1→p2 in [0, 360).
    static double bearing(const PrunerLayerProperties& properties);

    CustomDoubleSpinBox* xSpinBox;
    CustomDoubleSpinBox* zSpinBox;
    CustomDoubleSpinBox* angleSpinBox;

public slots:
    // Controls → record; emits layerUpdated(), then updateThumbnailRequested().
    void updateProps();

private:
    // The Angle box's value as updateControls left it: while the box still
    // shows it, the record's own (unrounded) direction stands.
    double m_shownAngle = 0.0;
};
