#pragma once

#include "render/abstractprunerlayers.h"
#include "render/prunerlayerproperties.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class CustomButton;
class CustomDoubleSpinBox;
class QGridLayout;
class QLabel;

// One layer card of a pruner workspace: the kind as a title, a delete button,
// a thumbnail and the kind's editing controls (built by the subclasses
// PrunerLayerBox, PrunerLayerCircle, PrunerLayerSplit, PrunerLayerPolygon and
// PrunerLayerTime; the base is never made on its own).
//
// The card owns its copy of the layer record. The pruner map view edits the
// geometry of the selected card's record in place during a drag and then
// calls updateControls(); a control edited by the user rewrites the record and
// emits layerUpdated(). The card is created without a parent; the layers list
// that shows it becomes its parent, and PrunerLayers frees it on removal.
//
// GUI thread only. The prune itself never reads a card: it works on the copy
// that PrunerLayers::snapshot() hands out when it starts.
class PrunerLayer : public QWidget, public AbstractPrunerLayer
{
    Q_OBJECT
public:
    // Builds the card around a copy of `properties`; unselected.
    PrunerLayer(const QString& title, const PrunerLayerProperties& properties);
    ~PrunerLayer() override;

    PrunerLayer(const PrunerLayer&) = delete;
    PrunerLayer& operator=(const PrunerLayer&) = delete;

    PrunerLayerProperties::Type type() const override { return m_props.type; }
    bool isSelected() const override { return m_selected; }
    // The card's own record; the map view writes its geometry fields.
    PrunerLayerProperties& properties() override { return m_props; }
    const PrunerLayerProperties& properties() const { return m_props; }

    // Stores the flag and restyles the card (blue borders and title while
    // selected, grey otherwise), also when the flag did not change. Emits
    // nothing.
    void setSelected(bool selected);

    // Shows the picture in the thumbnail label, scaled to the label.
    void setThumbnail(const QPixmap& pixmap);
    // The picture last given to setThumbnail, at its own size.
    QPixmap thumbnail() const { return m_thumbnail; }

    // Reloads the controls from the record silently: no layerUpdated().
    // The base (polygon and time cards) does nothing.
    void updateControls() override {}

    const QString& title() const { return m_title; }

    // The grid in which a kind places its controls.
    QGridLayout* controlsLayout;
    QLabel* titleLabel;
    QLabel* thumbnailLabel;
    CustomButton* deleteButton;

signals:
    // Any mouse button was pressed on the card (outside its controls).
    void layerSelectRequested();
    // The delete button was clicked. The receiver must not free the card
    // synchronously: the button is still inside its release handler.
    void layerDeleteRequested();
    // A control changed the record.
    void layerUpdated();
    // The thumbnail depends on what changed (split cards).
    void updateThumbnailRequested();

protected:
    // Takes every press, whatever the button, so that it does not reach the
    // list behind the card.
    void mousePressEvent(QMouseEvent* event) override;

    // The decimals the cards' number boxes show and accept.
    static constexpr int kLayerDecimals = 2;
    // A decimal control of the box, circle and split cards: no parent, value
    // 0, right-aligned, 28 high, kLayerDecimals; a one-letter name gets the
    // narrow label. The caller connects it and places it.
    static CustomDoubleSpinBox* makeDecimalControl(const QString& name, double minimum, double maximum);

    PrunerLayerProperties m_props;

private:
    void applySelectionLook();

    QString m_title;
    QPixmap m_thumbnail;
    bool m_selected = false;
};
