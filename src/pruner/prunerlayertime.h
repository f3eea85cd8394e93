#pragma once

#include "pruner/prunerlayer.h"

class CustomSpinBox;
class NamedSwitcher;

// The card of an InhabitedTime layer: a switcher of the comparison (0
// greater than, 1 equal to, 2 less than; kept in x1 as a double) and the
// threshold in game ticks (kept in `time`). The controls are never set from
// the record: a new time card starts at "less than" 0, which no chunk passes,
// and writes that into its record at construction. A fresh card therefore
// selects nothing until the user sets a range (a converted world's chunks all
// have InhabitedTime 0, so "equal to" 0 would select the whole map).
// GUI thread only.
class PrunerLayerTime : public PrunerLayer
{
    Q_OBJECT
public:
    PrunerLayerTime(const QString& title, const PrunerLayerProperties& properties);

    // The comparison a new card starts with: "less than".
    static constexpr int kStartMode = 2;

    NamedSwitcher* modeSwitcher;
    CustomSpinBox* timeSpinBox;

public slots:
    // Controls → record; emits layerUpdated().
    void updateProps();
};
