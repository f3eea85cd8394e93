#include "pruner/prunerlayerpolygon.h"

PrunerLayerPolygon::PrunerLayerPolygon(const QString& title, const PrunerLayerProperties& properties)
    : PrunerLayer(title, properties)
{
}
