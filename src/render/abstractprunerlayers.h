#pragma once

#include "render/prunerlayerproperties.h"

#include <QVector>

// What the pruner's map view needs of the pruner's layers, so that the view
// (in maps) and the prune's own code can share one layer collection. The
// pruner's layer cards and their collection implement it.
//
// GUI thread only.
class AbstractPrunerLayer
{
public:
    virtual ~AbstractPrunerLayer() = default;

    virtual PrunerLayerProperties::Type type() const = 0;
    virtual bool isSelected() const = 0;
    // The layer's own record; the map view edits it in place while the user
    // drags a handle, then calls updateControls().
    virtual PrunerLayerProperties& properties() = 0;
    // Reloads the card's number fields from properties() without emitting
    // their change signals.
    virtual void updateControls() = 0;
};

class AbstractPrunerLayers
{
public:
    virtual ~AbstractPrunerLayers() = default;

    // The layers in list order; the collection keeps ownership.
    virtual QVector<AbstractPrunerLayer*> layerList() const = 0;
    virtual bool isEmpty() const = 0;
    // When set, everything outside the layers is selected.
    virtual bool isInverted() const = 0;
    // The first selected layer, or null.
    virtual AbstractPrunerLayer* selectedLayer() const = 0;
    // Repaints every card's thumbnail from its record.
    virtual void updateThumbnails() = 0;
};
