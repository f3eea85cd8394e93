#pragma once

#include "maps/terrainitem.h"

#include <QColor>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QPainter;

// The top-down map widget: shows a world as square terrain tiles, pans by
// dragging with the left button, zooms with the wheel by powers of two
// (1/32 to 64 blocks per logical pixel) in a 250 ms animation, highlights
// the chunk under the cursor and reports left clicks in scene coordinates.
//
// It draws no terrain itself. After every change of the visible area it
// recomposes `pendingItem` (a transparent picture of the tile-aligned area,
// keeping what it can of the previous one) and emits sceneRefactored; the
// owner has the missing tiles rendered and hands each back through
// updateTerrainPixmap. The previous composition stays underneath as the
// background until the owner clears it.
//
// Scene coordinates are blocks (x block X, y block Z); zoom is blocks per
// logical pixel, and one widget pixel covers zoom / uiScale() blocks.
// Subclasses draw over the map in paintOverlay.
//
// While the loaded resource pack has none of the game's own textures, a
// quiet line at the foot of the map says why it shows the blocks in plain
// grey and only water and lava in colour (texturesHint); it goes as soon as
// a pack with them is loaded.
//
// GUI thread only.
class SceneView2D : public QWidget
{
    Q_OBJECT
public:
    struct View
    {
        QPointF position; // the scene point at the widget's centre
        double zoom = 1.0;
    };

    static constexpr double kMinZoom = 0.03125;
    static constexpr double kMaxZoom = 64.0;
    static constexpr int kAnimationTickMs = 16;
    static constexpr double kAnimationMs = 250.0;

    explicit SceneView2D(QWidget* parent = nullptr);

    void refactorScene(bool force);
    // Starts the animation to `zoom`, keeping the scene point under the
    // widget pixel (anchorX, anchorY) in place.
    void zoomTo(double zoom, double anchorX, double anchorY);
    void centerOn(QPointF pos);
    QPointF mapToScene(QPointF widgetPos) const;
    // The widget rectangle that shows the scene rectangle `sceneRect`.
    QRectF mapFromScene(const QRectF& sceneRect) const;

    const View& currentView() const { return m_currentView; }
    const View& targetView() const { return m_targetView; }
    const TerrainItem& pendingItem() const { return m_pendingItem; }
    const TerrainItem& backgroundItem() const { return m_backgroundItem; }
    bool isHovering() const { return m_hovering; }
    QPointF hoverPos() const { return m_hoverPos; }
    // The scene rectangle of the chunk highlighted under the cursor: the
    // chunk of the hover position held to the int range of blocks.
    QRectF hoverChunkRect() const;

    // The line shown over a map drawn without the game's textures.
    static QString texturesHint();
    // Whether the line is shown now (the loaded pack has no game textures).
    bool showsTexturesHint() const;
    // Where the line is drawn, in widget coordinates; empty while hidden.
    QRect texturesHintRect() const;
    // Pixels at the right of the map that the line keeps clear of (a panel
    // of the owner stands there).
    void setTexturesHintRightInset(int pixels);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The timers, for owners and tests that drive time themselves.
    QTimer* animationTimer() { return &m_animationTimer; }
    QTimer* panRefactorTimer() { return &m_panRefactorTimer; }
    QTimer* resizeTimer() { return &m_resizeTimer; }

signals:
    void viewUpdated(QPointF pos, double zoom);
    void sceneRefactored(TerrainItem terrainItem);
    void hoverUpdated(QPointF pos, bool hovering, QPoint cursorPos = QPoint());
    void clicked(QPointF pos);

public slots:
    void updateTerrainPixmap(int x, int z, QPixmap pixmap, qlonglong inhabitedTime, QUuid uuid);
    void clearBackgroundTerrainItem();
    void refactorScene();
    // One step of the zoom animation (the animation timer's timeout).
    void animationTick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Draws over the map, in widget coordinates; the painter is saved and
    // restored around the call.
    virtual void paintOverlay(QPainter* painter);

private:
    void clearBackground();
    void paintTexturesHint(QPainter* painter);

    View m_startView;
    View m_currentView;
    View m_targetView;
    bool m_hovering = false;
    // Whether m_hoverPos is where the pointer is: set by a move, or by an
    // entry whose pointer position is known; the square shows only then.
    bool m_hoverPlaced = false;
    QPointF m_hoverPos;
    QColor m_backgroundColor = Qt::black;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    QPointF m_lastMousePos;
    QTimer m_animationTimer;
    double m_animationElapsed = 0.0;
    QTimer m_panRefactorTimer;
    View m_lastRefactorView;
    int m_lastRefactorWidth = -1;
    int m_lastRefactorHeight = -1;
    TerrainItem m_backgroundItem;
    QTimer m_resizeTimer;
    bool m_clearPending = false;
    bool m_clickPending = false;
    QPointF m_clickPressPos;
    TerrainItem m_pendingItem;
    int m_hintRightInset = 0;
};
