#pragma once

#include "maps/sceneview2d.h"
#include "render/abstractprunerlayers.h"

#include <QLineF>
#include <QPainterPath>
#include <QTimer>

// The pruner's map: paints the area the layers select over the terrain
// (hatched and outlined for the selected layer, with drag handles), lets the
// user draw a new box, circle, split line or polygon, and reshape or move the
// selected layer by its handles. It never changes the layer list: a finished
// shape is announced through createLayerRequested and the owner creates the
// layer.
//
// Layer geometry is in chunk units. A point taken from the mouse is snapped
// to the centre of its chunk unless Ctrl is held.
//
// Handles: box 0 = a, 1 = b, 2 = (a.x, b.y), 3 = (b.x, a.y); circle and split
// 0 = a, 1 = b; polygon the vertex index. While a polygon is drawn the active
// handle is its moving (last) vertex.
//
// GUI thread only.
class PrunerSceneView2D : public SceneView2D
{
    Q_OBJECT
public:
    static constexpr int kDashPeriod = 13;

    // REQUIRES: `layers` outlives the view (not owned).
    explicit PrunerSceneView2D(AbstractPrunerLayers* layers);
    ~PrunerSceneView2D() override;

    int mode() const { return m_mode; }
    // Sets the kind of shape the next press draws (a PrunerLayerProperties
    // type; 0 draws nothing) and cancels a drawing in progress.
    void setMode(int mode);

    bool isDrawing() const { return m_drawing; }
    const PrunerLayerProperties& newShapeProperties() const { return m_newShapeProperties; }
    int activeHandle() const { return m_activeHandle; }
    int dashOffset() const { return m_dashOffset; }
    QTimer* selectionBorderTimer() { return &m_selectionBorderTimer; }

    // The map point in chunk units for a scene point in blocks: the centre
    // of its chunk, or the exact point when `exact`.
    static QPointF chunkPoint(QPointF scenePos, bool exact);

signals:
    void createLayerRequested(PrunerLayerProperties properties);

public slots:
    void selectionBorderOffsetTimer_handler();
    // A click on the map, in scene blocks: draws a polygon vertex by vertex.
    void clickedAt(QPointF pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintOverlay(QPainter* painter) override;

private:
    void beginDrawing(QPointF p);
    void finishDrawing();
    QPointF eventPoint(QMouseEvent* event) const;
    int handleAt(const PrunerLayerProperties& props, QPointF p) const;
    void dragHandle(PrunerLayerProperties& props, QPointF p);
    // The visible scene rectangle in blocks.
    QRectF visibleRect() const;
    // Scene blocks to widget pixels.
    QTransform forward() const;
    void paintChunkMask(QPainter* painter, const QPainterPath& area, const QRectF& visible,
                        const QVector<const PrunerLayerProperties*>& timeLayers);

    int m_mode = 0;
    AbstractPrunerLayers* m_layers;
    bool m_drawing = false;
    PrunerLayerProperties m_newShapeProperties;
    int m_activeHandle = -1;
    QTimer m_selectionBorderTimer;
    int m_dashOffset = 0;
};
