#pragma once

#include "maps/terrainitem.h"

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

class CustomButton;
class CustomSpinBox;
class DualSlider;
class NamedSwitcher;
class QGridLayout;
class QLabel;
class SceneView2D;
class SceneViewRuler;
class WorldAccess;
class WorldRenderer2D;

// The page that shows one world as a top-down map: the scene view handed in
// by the embedding tool, framed by two rulers, with a hover box naming the
// chunk and block under the mouse and three floating panels over the map:
// the block/chunk lookup, the dimension switcher and the Y slicer.
//
// Every recomposition of the scene view becomes a request to the page's own
// renderer for the recomposed area. The embedding tool reads `layout`,
// `sceneView` and `renderer` and locks the page (setLocked) while it changes
// the world: then no render is requested and neither dimension, lookup nor
// slicer re-render; the hover box and the panels' own controls keep working.
// A render stopped part-way (a lookup that leaves the view where it is, a
// lock) is asked again for the tiles still missing once it may run.
//
// GUI thread only; the renderer works on its own thread.
class WorldView2D : public QWidget
{
    Q_OBJECT
public:
    // One render request, as handed to WorldRenderer2D::render.
    struct RenderRequest
    {
        int x1 = 0, x2 = 0, z1 = 0, z2 = 0; // chunks, [x1, x2) x [z1, z2)
        int dimension = 0;
        double scale = 1.0;
        QUuid uuid;
        QByteArray tileMask;
        int minY = 0, maxY = 0;
    };

    // `world` is not owned and must outlive the page; `sceneView` becomes
    // the page's child. Load the block database first (the renderer takes
    // its tables and the switcher its icons; without them the switcher has
    // no icons).
    WorldView2D(WorldAccess* world, SceneView2D* sceneView);
    // Stops the render in progress and waits for it before freeing the
    // renderer.
    ~WorldView2D() override;
    WorldView2D(const WorldView2D&) = delete;
    WorldView2D& operator=(const WorldView2D&) = delete;

    QGridLayout* layout = nullptr;
    SceneView2D* sceneView = nullptr;
    WorldRenderer2D* renderer = nullptr; // owned
    // Read it freely; change it through setLocked.
    bool locked = false;

    // Locking stops the render in progress and waits for it; unlocking asks
    // for the tiles the current composition still misses.
    void setLocked(bool on);
    // Asks the renderer for the tiles of the current composition that have
    // not arrived; nothing while locked or when none is missing.
    void requestMissingTiles();

    // When set, requests and aborts go here instead of to `renderer`
    // (tests watch the page's requests without a world).
    std::function<void(const RenderRequest&)> renderHook;
    std::function<void()> abortHook;

    int dimension() const { return m_dimension; }

    // Children, by role, for tests and the embedding tools.
    QWidget* hoverInfo = nullptr;
    QLabel* hoverChunkLabel = nullptr;
    QLabel* hoverBlockLabel = nullptr;
    NamedSwitcher* dimensionSwitcher = nullptr;
    QWidget* lookupWidget = nullptr;
    CustomButton* lookupCoordButton = nullptr;
    CustomButton* lookupCoordIcon = nullptr;
    CustomSpinBox* lookupXSpinBox = nullptr;
    CustomSpinBox* lookupZSpinBox = nullptr;
    CustomButton* locateButton = nullptr;
    QWidget* slicerWidget = nullptr;
    QWidget* slicerControlsWidget = nullptr;
    CustomButton* slicerToggleButton = nullptr;
    DualSlider* slicerSlider = nullptr;
    CustomSpinBox* slicerMaxSpinBox = nullptr;
    CustomSpinBox* slicerMinSpinBox = nullptr;
    // Single shot: re-renders with the slicer's bounds 1000 ms after the
    // latest change.
    QTimer slicerTimer;

signals:
    void dimensionChanged();
    // The block a lookup moved the map to.
    void lookupSubmitted(QPoint pos);

public slots:
    void renderTerrainItem(TerrainItem terrainItem);
    void updateHoverWidget(QPointF hoverPos, bool hovering, QPoint cursorPos);
    void dimensionSwitcher_indexChanged(int index);
    void lookupCoordButton_clicked();
    void lookup();
    void slicerToggleButton_clicked();
    void slicerChanged();
    void slicerTimedOut();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The switcher sits left of the slicer, level with the lookup panel,
    // while the row holds all three; on a narrower map it moves under the
    // lookup panel, and where even the lookup panel and the slicer do not
    // fit side by side the slicer moves down a row, so that no panel covers
    // another.
    void placeDimensionSwitcher();
    // The map's missing-textures line stays left of the slicer's column.
    void keepHintClearOfSlicer();
    void buildHoverBox();
    void buildDimensionSwitcher();
    void buildLookupPanel(QGridLayout* overlay);
    void buildSlicerPanel(QGridLayout* overlay);
    void slicerMaxChanged(int value);
    void slicerMinChanged(int value);
    void abortRender();

    WorldAccess* m_world = nullptr;
    QGridLayout* m_overlay = nullptr;
    bool m_compact = false;
    SceneViewRuler* m_horizontalRuler = nullptr;
    SceneViewRuler* m_verticalRuler = nullptr;
    int m_dimension = 0;
};
