#pragma once

#include "render/abstractprunerlayers.h"
#include "render/prunerlayerproperties.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QVector>

#include "pruner/prunerlayer.h"

// What a prune works on: a copy of every layer record, in list order, with the
// inversion flag, taken on the GUI thread when the prune starts. A worker
// thread may read it freely; the cards may change or go meanwhile.
struct PrunerLayersSnapshot
{
    QVector<PrunerLayerProperties> layers;
    bool inverted = false;
};
Q_DECLARE_METATYPE(PrunerLayersSnapshot)

// The ordered layer cards of one pruner workspace and the one inversion flag
// that applies to all of them: false, the chunks that any layer selects are
// deleted; true, those stay and every other chunk is deleted.
//
// Cards are made by addLayer, listed in creation order, and freed by
// removeLayer and clear (always later, through the event loop, since the
// request may come from the card's own delete button). Cards still listed
// when the collection goes are left to the widget that holds them; cards that
// never got a parent are freed with it. At most one card is selected after
// any selection; a new card is the only selected one.
//
// GUI thread only; a prune takes snapshot() and never reads the cards.
class PrunerLayers : public QObject, public AbstractPrunerLayers
{
    Q_OBJECT
public:
    PrunerLayers();
    ~PrunerLayers() override;

    PrunerLayers(const PrunerLayers&) = delete;
    PrunerLayers& operator=(const PrunerLayers&) = delete;

    // Builds the card for the record's type (BOX "BOX", CIRCLE "CIRCLE",
    // SPLIT "SPLIT", POLYGON "POLYGON", TIME "TIME"), appends it, selects it
    // alone, repaints every thumbnail and emits layersUpdated(). A type outside
    // 1..5 adds nothing and returns null.
    PrunerLayer* addLayer(const PrunerLayerProperties& properties);
    // Takes the card at `index` out of the list, frees it later and emits
    // layersUpdated(). An index outside the list (−1 included) does nothing.
    void removeLayer(int index);
    // Removes every card, then emits layersUpdated() once (also when empty).
    void clear();
    // Selects the card at `index` alone (−1 or any index outside the list:
    // none) and emits layersUpdated().
    void selectLayer(int index);

    // The first selected card, or null.
    PrunerLayer* selectedLayer() const override;
    bool isEmpty() const override { return m_layers.isEmpty(); }
    bool isInverted() const override { return m_inverted; }
    QVector<AbstractPrunerLayer*> layerList() const override;
    // The cards in list order; the collection keeps ownership.
    const QList<PrunerLayer*>& layers() const { return m_layers; }

    // A copy of every record with the inversion flag (see PrunerLayersSnapshot).
    PrunerLayersSnapshot snapshot() const;

    // The thumbnail of a split or polygon record: the split canvas with what
    // the layer would not delete erased and the border of the rest stroked in
    // red. Null for any other type.
    static QPixmap paintedThumbnail(const PrunerLayerProperties& properties, bool inverted);

public slots:
    // Stores a changed value, repaints the thumbnails and emits
    // layersUpdated(); an unchanged value does nothing.
    void setInverted(bool inverted);
    // Repaints every card's thumbnail from its record (time cards keep theirs).
    void updateThumbnails() override;

signals:
    // The list, the selection, a layer's record or the inversion changed.
    void layersUpdated();

private:
    void layer_selectRequested();
    void layer_deleteRequested();
    void release(PrunerLayer* layer);

    QList<PrunerLayer*> m_layers;
    bool m_inverted = false;
};
