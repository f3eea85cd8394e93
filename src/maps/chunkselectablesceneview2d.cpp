#include "maps/chunkselectablesceneview2d.h"

#include "widgets/uiscale.h"

#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The chunk holding block coordinate `v` (floor division by 16). Positions
// beyond the int range (the map may be centred on its very edge) are held
// to it instead of overflowing the conversion.
qint32 chunkOf(double v)
{
    const double block = std::clamp(std::floor(v), double(INT_MIN), double(INT_MAX));
    return qint32(block) >> 4;
}

} // namespace

ChunkSelectableSceneView2D::ChunkSelectableSceneView2D(bool locked)
    : SceneView2D(nullptr), selectionLocked(locked)
{
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    connect(this, &SceneView2D::clicked, this, &ChunkSelectableSceneView2D::selectChunkAt);
}

ChunkSelectableSceneView2D::~ChunkSelectableSceneView2D() = default;

void ChunkSelectableSceneView2D::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_lastClickMs = -1;
}

void ChunkSelectableSceneView2D::selectChunkAt(QPointF pos)
{
    bool doubleClick = false;
    if (!selectionLocked) {
        const qint32 chunkX = chunkOf(pos.x());
        const qint32 chunkZ = chunkOf(pos.y());
        const qint64 now = m_clock();
        doubleClick = !selection.isEmpty() && selection.first().kind == 0 && selection.first().chunkX == chunkX
                      && selection.first().chunkZ == chunkZ && m_lastClickMs >= 0
                      && now - m_lastClickMs < kDoubleClickMs;
        m_lastClickMs = now;
        selection.clear();
        selection.append({0, chunkX, chunkZ});
    }
    update();
    if (doubleClick)
        emit selectionDoubleClicked();
    else
        emit selectionChanged();
}

void ChunkSelectableSceneView2D::clearSelection()
{
    selection.clear();
    update();
    emit selectionChanged();
}

void ChunkSelectableSceneView2D::paintOverlay(QPainter* painter)
{
    const double s = uiScale();
    for (const ChunkSelectionEntry& entry : qAsConst(selection)) {
        const QRectF r = mapFromScene(QRectF(double(entry.chunkX) * 16.0, double(entry.chunkZ) * 16.0, 16, 16));
        painter->fillRect(r, QColor(0, 255, 78, 80));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(QColor(QStringLiteral("#1afb2f")), Qt::SolidPattern), 3 * s, Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(r);
        painter->setPen(QPen(QBrush(QColor(QStringLiteral("#000000")), Qt::SolidPattern), 1 * s, Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(r);
    }
}
