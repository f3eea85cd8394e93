#pragma once

#include "maps/sceneview2d.h"

#include <QElapsedTimer>
#include <QVector>

#include <functional>

// One selected chunk, as the chunk selection module reads it.
struct ChunkSelectionEntry
{
    qint32 kind = 0; // always 0 in the chunk-selectable view
    qint32 chunkX = 0;
    qint32 chunkZ = 0;
};

// The map of the chunk selection module: a left click selects the chunk
// under the cursor (one chunk at a time), a second click on the same chunk
// within 300 ms is a double click, and the selected chunk is drawn as a
// green frame over the map. The owner reads `selection` directly: empty
// means no chunk is selected, otherwise the first entry is the chunk.
//
// GUI thread only.
class ChunkSelectableSceneView2D : public SceneView2D
{
    Q_OBJECT
public:
    static constexpr qint64 kDoubleClickMs = 300;

    // Milliseconds of a monotonic clock; tests hand their own.
    using Clock = std::function<qint64()>;

    explicit ChunkSelectableSceneView2D(bool selectionLocked);
    ~ChunkSelectableSceneView2D() override;

    QVector<ChunkSelectionEntry> selection;
    // When set, clicks leave the selection as it is (they still report
    // selectionChanged).
    bool selectionLocked = false;

    void setClock(Clock clock);

signals:
    // After every handled click that is not a double click, and after
    // clearSelection.
    void selectionChanged();
    void selectionDoubleClicked();

public slots:
    // `pos` is a scene position in blocks, as `clicked` carries it.
    void selectChunkAt(QPointF pos);
    void clearSelection();

protected:
    void paintOverlay(QPainter* painter) override;

private:
    QElapsedTimer m_monotonic;
    Clock m_clock;
    qint64 m_lastClickMs = -1; // -1: no click yet
};

Q_DECLARE_METATYPE(ChunkSelectionEntry)
