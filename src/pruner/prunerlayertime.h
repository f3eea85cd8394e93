#pragma once

#include "pruner/prunerlayer.h"

class CustomSpinBox;
class NamedSwitcher;

// The card of an InhabitedTime layer: a switcher of the comparison (0
// greater than, 1 equal to, 2 less than; kept in x1 as a double) and the
// threshold in game ticks (kept in `time`). The controls are never set from
// the record: a new time card starts at "equal to" 0 and writes that into its
// record at construction. GUI thread only.
class PrunerLayerTime : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerTime(const QString& title, const PrunerLayerProperties& properties);

    NamedSwitcher* modeSwitcher;
    CustomSpinBox* timeSpinBox;

public slots:
    // Controls → record; emits layerUpdated().
    void updateProps();
};
