/*
 * Keeps a map widget that draws the world's terrain at a zoom in blocks per widget pixel, with a
 * current view that eases toward a target view. After the target or the size changes,
 * refactorScene sizes a new pending TerrainItem to the visible area, rounded out to whole tiles,
 * and gives it a fresh uuid. It reuses what the old item can supply and announces the item through
 * sceneRefactored. Tiles then arrive through updateTerrainPixmap tagged with that uuid, and any
 * tagged with an older one are dropped. The background item keeps the previous picture under the
 * new one until it is cleared. paintEvent stacks background, pending item, the subclass overlay,
 * the hover square and the textures hint.
 */
#include "maps/sceneview2d.h"

#include "render/resourcepackmanager.h"
#include "widgets/uiscale.h"

#include <QCursor>
#include <QFontMetrics>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// In widget pixels: the press-to-release distance under which a release counts as a click, and the
// drag distance that arms panning.
constexpr double kClickDistance = 5.0;
// While a drag lasts, the scene is rebuilt at most this often, so tiles for newly exposed ground
// are requested before the button is released.
constexpr int kPanRefactorMs = 250;
// Debounce for resizes: each resize restarts the single-shot timer, so the scene is rebuilt once,
// this long after the last one.
constexpr int kResizeRefactorMs = 200;

// Copies the delivered tiles of `from` into the grid of `to` (both of tile
// size `tile`), moved by the offset between their areas.
void copyTiles(const TerrainItem& from, const QRectF& toRect, int tile, QByteArray& states, QByteArray& times)
{
    // Grids are column-major and one cell per tile of `tile` blocks; the caller passes the same
    // tile size for both items, which holds because T only depends on zoom.
    const int oldCols = int(from.rect.width() / tile);
    const int oldRows = int(from.rect.height() / tile);
    const int cols = int(toRect.width() / tile);
    const int rows = int(toRect.height() / tile);
    // Example: from.rect.x = -32, toRect.x = -16, tile 16 gives dx = -1, so old column 0 falls off
    // and old column 1 lands in new column 0.
    const int dx = int((from.rect.x() - toRect.x()) / tile);
    const int dy = int((from.rect.y() - toRect.y()) / tile);
    // An item whose arrays do not cover its own grid is not copied at all; an empty item has zero
    // columns and copies nothing.
    if (from.tileStates.size() < oldCols * oldRows || from.inhabitedTimes.size() < oldCols * oldRows * 8)
        return;
    for (int i = 0; i < oldCols; ++i) {
        for (int j = 0; j < oldRows; ++j) {
            const int ni = i + dx;
            const int nj = j + dy;
            if (ni < 0 || nj < 0 || ni >= cols || nj >= rows)
                continue;
            // Index is column * rows + row, the same layout updateTerrainPixmap writes.
            const int o = i * oldRows + j;
            const int n = ni * rows + nj;
            states[n] = from.tileStates.at(o);
            // Each tile's inhabited time is 8 bytes, copied as raw bytes so its little-endian
            // layout is kept.
            std::memcpy(times.data() + 8 * n, from.inhabitedTimes.constData() + 8 * o, 8);
        }
    }
}

} // namespace

SceneView2D::SceneView2D(QWidget* parent) : QWidget(parent)
{
    // Owners may queue compositions to other threads.
    static const int terrainItemType = qRegisterMetaType<TerrainItem>("TerrainItem");
    Q_UNUSED(terrainItemType);
    setMouseTracking(true);
    // The animation timer ticks at a fixed interval and is stopped by animationTick once the
    // target is reached.
    m_animationTimer.setParent(this);
    m_animationTimer.setInterval(kAnimationTickMs);
    connect(&m_animationTimer, &QTimer::timeout, this, &SceneView2D::animationTick);
    m_panRefactorTimer.setParent(this);
    // Not single-shot: it keeps firing every kPanRefactorMs while the drag lasts, until release or
    // hide stops it.
    connect(&m_panRefactorTimer, &QTimer::timeout, this, [this] { refactorScene(false); });
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(kResizeRefactorMs);
    connect(&m_resizeTimer, &QTimer::timeout, this, [this] { refactorScene(false); });
    // Packs load on the start-up worker's thread: queued to this one.
    connect(ResourcePackManager::instance(), &ResourcePackManager::packsLoaded, this,
            QOverload<>::of(&QWidget::update), Qt::QueuedConnection);
}

QString SceneView2D::texturesHint()
{
    return QStringLiteral("The game's textures are not installed, so the map shows the world's blocks in plain grey, "
                          "only water and lava in colour. "
                          "They are downloaded at start-up; check the network connection.");
}

bool SceneView2D::showsTexturesHint() const
{
    return !ResourcePackManager::instance()->hasGameTextures();
}

namespace {

QFont hintFont()
{
    return scaledFont(QStringLiteral("Lato"), 9);
}

} // namespace

// Returns an empty rect when the game textures are present, which paintTexturesHint takes as
// nothing to draw.
QRect SceneView2D::texturesHintRect() const
{
    if (!showsTexturesHint())
        return QRect();
    const double s = uiScale();
    const int margin = int(10 * s);
    const int padX = int(10 * s);
    const int padY = int(5 * s);
    // The usable width leaves out the right inset and a margin on each side; the text wraps within
    // it less the horizontal padding.
    const int span = std::max(0, width() - m_hintRightInset - 2 * margin);
    const int room = std::max(0, span - 2 * padX);
    const QFontMetrics metrics(hintFont());
    // One line where it fits, wrapped where the map is narrow.
    const QRect text = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::AlignCenter | Qt::TextWordWrap,
                                            texturesHint());
    const int w = std::min(span, text.width() + 2 * padX);
    const int h = text.height() + 2 * padY;
    // Centred in the span that starts at the left margin, so the box shifts left of any right
    // inset, and set a margin above the bottom edge.
    return QRect(margin + (span - w) / 2, height() - margin - h, w, h);
}

void SceneView2D::setTexturesHintRightInset(int pixels)
{
    if (pixels == m_hintRightInset)
        return;
    // A negative inset is treated as none.
    m_hintRightInset = std::max(0, pixels);
    update();
}

void SceneView2D::paintTexturesHint(QPainter* painter)
{
    const QRect box = texturesHintRect();
    if (box.isEmpty())
        return;
    const double s = uiScale();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(22, 24, 30, 200));
    painter->drawRoundedRect(QRectF(box), 4 * s, 4 * s);
    painter->setFont(hintFont());
    painter->setPen(QColor(QStringLiteral("#9eaec2")));
    painter->drawText(box.adjusted(int(10 * s), 0, -int(10 * s), 0), Qt::AlignCenter | Qt::TextWordWrap,
                      texturesHint());
}

void SceneView2D::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

// Widget pixels are divided by the UI scale before the zoom is applied, so the result is in scene
// blocks relative to the current, not the target, view.
QPointF SceneView2D::mapToScene(QPointF p) const
{
    const double s = uiScale();
    const QPoint c = rect().center();
    // The 1 subtracted here belongs to the rule (the hover and click
    // positions of the map views rely on it).
    return QPointF(((p.x() / s) - 1 - c.x() / s) * m_currentView.zoom + m_currentView.position.x(),
                   ((p.y() / s) - 1 - c.y() / s) * m_currentView.zoom + m_currentView.position.y());
}

QRectF SceneView2D::mapFromScene(const QRectF& r) const
{
    // Blocks times uiScale/zoom gives widget pixels, measured from the widget centre, which shows
    // the current view's position.
    const double f = uiScale() / m_currentView.zoom;
    const double cx = m_currentView.position.x();
    const double cy = m_currentView.position.y();
    return QRectF(r.x() * f - cx * f + width() / 2, r.y() * f - cy * f + height() / 2, r.width() * f,
                  r.height() * f);
}

void SceneView2D::centerOn(QPointF pos)
{
    // Setting the target as well makes refactorScene and a running animation use this position. It
    // does not rebuild the scene; the drag path leaves that to the pan timer and to release.
    m_currentView.position = pos;
    m_targetView.position = pos;
    update();
    emit viewUpdated(pos, m_currentView.zoom);
}

void SceneView2D::refactorScene()
{
    refactorScene(false);
}

// Works from the target view, so during a zoom animation the tiles requested are those of where
// the view is going.
void SceneView2D::refactorScene(bool force)
{
    const int W = width();
    const int H = height();
    const double z = m_targetView.zoom;
    const double s = uiScale();
    const double tx = m_targetView.position.x();
    const double ty = m_targetView.position.y();
    // Nothing to do unless the target view or widget size differs from the last rebuild.
    if (!force && m_targetView.position == m_lastRefactorView.position && z == m_lastRefactorView.zoom
        && W == m_lastRefactorWidth && H == m_lastRefactorHeight)
        return;

    // Both terms reduce to tx - W*z/(2s): the visible width is W*z/s blocks centred on the target,
    // taking the integer half of W.
    const double left0 = tx - (W / 2) * z + (W * z / 2) * (1 - 1 / s);
    const double top0 = ty - (H / 2) * z + (H * z / 2) * (1 - 1 / s);
    const double right0 = left0 + W * z / s;
    const double bottom0 = top0 + H * z / s;
    // Tile side in blocks: one chunk (16) at zoom 1 or finer, otherwise 16*z, so a tile is 16
    // pixels wide at coarse zooms.
    const int T = 16 * int(std::max(z, 1.0));
    // low and high round outward to tile multiples. Example with T = 16: low(-5) = 0 - 16 = -16
    // and high(20) = 32.
    const auto low = [T](double v) { return T * std::trunc(v / T) - (v < 0 ? T : 0); };
    const auto high = [T](double v) { return T * (std::trunc(v / T) + 1) - (v < 0 ? T : 0); };
    const double left = low(left0);
    const double top = low(top0);
    const QRectF area(left, top, high(right0) - left, high(bottom0) - top);
    // Panning inside the same tile-rounded area keeps the pending item and its uuid, so tiles
    // already asked for still land.
    if (!force && area == m_pendingItem.rect)
        return;

    const TerrainItem old = m_pendingItem;
    // A new uuid makes updateTerrainPixmap drop tiles still in flight for the replaced item.
    m_pendingItem.uuid = QUuid::createUuid();
    m_pendingItem.rect = area;
    // One pixmap pixel per z blocks, before UI scaling; paintEvent scales it through mapFromScene.
    QPixmap pixmap(std::max(0, int(area.width() / z)), std::max(0, int(area.height() / z)));
    pixmap.fill(Qt::transparent);
    const int cols = int(area.width() / T);
    const int rows = int(area.height() / T);
    // Every tile starts as not delivered (0) with all inhabited-time bytes 0xFF.
    QByteArray states(cols * rows, '\0');
    QByteArray times(cols * rows * 8, char(0xFF));

    const auto within = [](double v, double a, double b) { return v >= a && v <= b; };
    // Where the old area's corner sits in the new pixmap, in new pixels.
    const QPoint offset(int((old.rect.x() - area.x()) / z), int((old.rect.y() - area.y()) / z));
    const auto takeAsBackground = [this, &old](bool darken) {
        m_backgroundItem.rect = old.rect;
        m_backgroundItem.pixmap = old.pixmap;
        m_backgroundItem.zoom = old.zoom;
        if (darken && !m_backgroundItem.pixmap.isNull()) {
            // Only painted pixels darken: the old picture stays recognisable
            // under the tiles that arrive.
            QPainter painter(&m_backgroundItem.pixmap);
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.setOpacity(0.3);
            painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
            painter.drawRect(m_backgroundItem.pixmap.rect());
        }
    };
    // force darkens the whole old picture into the background for a full redraw; the other
    // branches keep as much of the old content as the zoom change allows.
    if (force) {
        takeAsBackground(true);
    } else if (old.zoom == z) {
        if (!old.pixmap.isNull() && !pixmap.isNull()) {
            QPainter painter(&pixmap);
            painter.drawPixmap(offset, old.pixmap);
        }
        copyTiles(old, area, T, states, times);
    } else if (within(old.zoom, 0.25, 1.0) && within(z, 0.25, 1.0)) {
        if (!old.pixmap.isNull() && !pixmap.isNull()) {
            const double f = old.zoom / z;
            const QPixmap scaled = old.pixmap.scaled(qRound(old.pixmap.width() * f), qRound(old.pixmap.height() * f),
                                                     Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QPainter painter(&pixmap);
            painter.drawPixmap(offset, scaled);
        }
        copyTiles(old, area, T, states, times);
        takeAsBackground(false);
    } else if (within(old.zoom, kMinZoom, 0.125) && within(z, kMinZoom, 0.125)) {
        takeAsBackground(false);
    } else {
        takeAsBackground(true);
    }

    m_pendingItem.tileStates = states;
    m_pendingItem.inhabitedTimes = times;
    m_pendingItem.zoom = z;
    m_pendingItem.pixmap = pixmap;
    // Remembered so an unchanged target and size return early next time.
    m_lastRefactorView = m_targetView;
    m_lastRefactorWidth = W;
    m_lastRefactorHeight = H;
    update();
    emit viewUpdated(m_currentView.position, m_currentView.zoom);
    // The item is passed by value, so its receiver has the uuid and grid it must answer with.
    emit sceneRefactored(m_pendingItem);
}

void SceneView2D::updateTerrainPixmap(int x, int z, QPixmap pixmap, qlonglong inhabitedTime, QUuid uuid)
{
    TerrainItem& item = m_pendingItem;
    // A tile for an item already replaced is ignored.
    if (uuid != item.uuid)
        return;
    const double pz = item.zoom;
    // Chunks per tile side: 1 up to zoom 1, z beyond.
    const int k = int(std::max(pz, 1.0));
    // Chunk offset from the area's left/top edge; the area starts on a tile multiple of 16 blocks,
    // so the block-to-chunk product is a whole number.
    const int cx = int(x - item.rect.x() * 0.0625);
    const int cz = int(z - item.rect.y() * 0.0625);
    const int col = cx / k;
    const int row = cz / k;
    const int cols = item.columns();
    const int rows = item.rows();
    // Truncating division maps a chunk just before the area to column 0 too.
    if (cx < 0 || cz < 0 || col >= cols || row >= rows)
        return;
    if (item.tileStates.size() < cols * rows || item.inhabitedTimes.size() < cols * rows * 8)
        return;

    if (!pixmap.isNull() && !item.pixmap.isNull()) {
        // Drawn size in pixels: 16/pz for one chunk at fine zooms (32 at 0.5), else 16, the width
        // of a tile of k chunks, e.g. 4 chunks at zoom 4.
        const int n = pz <= 1.0 ? int(16 / pz) : 16;
        QPainter painter(&item.pixmap);
        painter.drawPixmap(int(cx * 16 / pz), int(cz * 16 / pz),
                           pixmap.scaled(n, n, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    const int index = col * rows + row;
    // 0xFF marks the tile delivered; copyTiles carries that mark into a later item.
    item.tileStates[index] = char(0xFF);
    // Stored little-endian so the byte layout does not depend on the host.
    const qint64 le = qToLittleEndian<qint64>(inhabitedTime);
    std::memcpy(item.inhabitedTimes.data() + 8 * index, &le, 8);

    // Blank what the background shows under the new tile: its content is
    // stale (another zoom, or a picture darkened for a redraw).
    TerrainItem& bg = m_backgroundItem;
    if (bg.rect.width() != 0 && !bg.pixmap.isNull()) {
        const double bz = bg.zoom;
        const int k2 = int(std::max(1.0, bz));
        // The chunk's position in the background's own grid, which may be at another zoom.
        const int bx = int(x - bg.rect.x() / 16);
        const int by = int(z - bg.rect.y() / 16);
        const int bgCol = bx / k2;
        const int bgRow = by / k2;
        if (bx >= 0 && by >= 0 && bgCol < bg.columns() && bgRow < bg.rows()) {
            const double m = std::max(pz, bz);
            const double b = m <= 1.0 ? 16 / m : 16;
            const double q = bz < pz ? pz / bz : 1;
            // Side in background pixels of the ground the new tile covers. Example pz 0.5, bz 1: m
            // 1, b 16, q 1, side 16 pixels = 16 blocks; pz 2, bz 0.5: b 16, q 4, side 64 pixels =
            // 32 blocks.
            const int side = int(b * q);
            QPainter painter(&bg.pixmap);
            painter.fillRect(QRect(int(bx * 16 / bz), int(by * 16 / bz), side, side), m_backgroundColor);
        }
    }
    update();
}

void SceneView2D::clearBackgroundTerrainItem()
{
    // While a zoom animates the old picture is still needed, so the clear is only recorded in
    // m_clearPending.
    if (m_animationTimer.isActive()) {
        m_clearPending = true;
        return;
    }
    clearBackground();
}

void SceneView2D::clearBackground()
{
    m_backgroundItem.pixmap = QPixmap();
    m_backgroundItem.tileStates.clear();
    m_backgroundItem.rect = QRectF(0, 0, 0, 0);
    update();
}

void SceneView2D::zoomTo(double zoom, double anchorX, double anchorY)
{
    const double s = uiScale();
    // Zoom ratio; the wheel path refuses while animating, so there the current and target zooms
    // match.
    const double r = zoom / m_currentView.zoom;
    const QPoint c = rect().center();
    // The scene point under the anchor pixel, taken from the target view.
    const QPointF anchor((anchorX - c.x()) / s * m_targetView.zoom + m_targetView.position.x(),
                         (anchorY - c.y()) / s * m_targetView.zoom + m_targetView.position.y());
    // Keeps the anchor still on screen. Example: zoom 1 to 0.5, anchor 100 blocks right of the
    // position: the position moves 50 toward it, leaving the anchor 50 blocks off, the same pixels
    // at the new zoom.
    m_targetView.position += (anchor - m_targetView.position) * (1 - r);
    m_targetView.zoom = zoom;
    // Snapped to the zoom's pixel grid, halves rounding up (as qRound does,
    // without its overflow for positions far out).
    const double q = std::min(zoom, 1.0);
    // Example: zoom 0.25, x 10.3 gives floor(41.2 + 0.5) * 0.25 = 10.25; from zoom 1 up, positions
    // land on whole blocks.
    m_targetView.position = QPointF(std::floor(m_targetView.position.x() / q + 0.5) * q,
                                    std::floor(m_targetView.position.y() / q + 0.5) * q);

    m_animationElapsed = 0;
    // The animation runs from wherever the view is now.
    m_startView = m_currentView;
    m_animationTimer.start(kAnimationTickMs);
    // Requested at the target at once, so tiles load during the animation.
    refactorScene(false);

    if (m_panRefactorTimer.isActive()) {
        m_panRefactorTimer.stop();
        // The animation started above would only defer the clear again.
        if (m_clearPending) {
            m_clearPending = false;
            clearBackground();
        }
    }
}

void SceneView2D::animationTick()
{
    // The final tick copies the target exactly, so rounding in the steps never leaves the view
    // short of it.
    if (m_animationElapsed >= kAnimationMs) {
        m_currentView = m_targetView;
        m_animationTimer.stop();
    } else {
        // Linear in elapsed time, for position and zoom alike.
        const double t = m_animationElapsed / kAnimationMs;
        m_currentView.position = m_startView.position + (m_targetView.position - m_startView.position) * t;
        m_currentView.zoom = m_startView.zoom + (m_targetView.zoom - m_startView.zoom) * t;
        m_animationElapsed += kAnimationTickMs;
    }
    update();
    emit viewUpdated(m_currentView.position, m_currentView.zoom);
}

void SceneView2D::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_dragging = false;
        // All three start at the press: the drag threshold, the pan deltas and the click test each
        // measure from their own copy.
        m_pressPos = m_lastMousePos = m_clickPressPos = event->localPos();
        m_clickPending = true;
    }
    QWidget::mousePressEvent(event);
}

void SceneView2D::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->localPos();
    if (m_pressed) {
        // Pixel motion times zoom, divided below by the UI scale, is motion in blocks; subtracting
        // the new position moves the map with the pointer.
        const QPointF delta = (m_lastMousePos - pos) * m_currentView.zoom;
        // The move that first crosses the threshold only arms the drag, so a
        // click that wobbles never moves the map.
        const QPointF moved = m_lastMousePos - m_pressPos;
        if (std::hypot(moved.x(), moved.y()) > kClickDistance || m_dragging) {
            m_dragging = true;
            centerOn(m_currentView.position + delta / uiScale());
        }
        m_lastMousePos = pos;
        // Started only if idle, so a fast drag does not keep restarting it and it fires on
        // schedule.
        if (!m_panRefactorTimer.isActive())
            m_panRefactorTimer.start(kPanRefactorMs);
    }
    if (m_hovering) {
        m_hoverPlaced = true;
        m_hoverPos = mapToScene(pos);
        emit hoverUpdated(m_hoverPos, true, pos.toPoint());
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SceneView2D::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_pressed) {
            m_pressed = false;
            m_panRefactorTimer.stop();
            // The final rebuild covers where the drag came to rest.
            refactorScene(false);
        }
        if (m_clickPending) {
            m_clickPending = false;
            const QPointF d = event->localPos() - m_clickPressPos;
            // Judged only by the distance between press and release, whether or not the map was
            // dragged in between.
            if (std::hypot(d.x(), d.y()) < kClickDistance)
                emit clicked(mapToScene(event->localPos()));
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void SceneView2D::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const int delta = event->angleDelta().y();
    // Accepted even when ignored, so wheel turns never reach the parent; turns during an animation
    // are dropped.
    if (delta == 0 || m_animationTimer.isActive())
        return;
    double factor = 0;
    // Turning away halves the zoom (fewer blocks per pixel, closer in) down to kMinZoom; toward
    // doubles it up to kMaxZoom.
    if (delta > 0 && m_targetView.zoom > kMinZoom)
        factor = 0.5;
    else if (delta < 0 && m_targetView.zoom < kMaxZoom)
        factor = 2.0;
    if (factor == 0)
        return;
    // The event's own cursor position: the global cursor is not known on
    // every platform (and lags behind a synthesised event).
    const QPointF anchor = event->position();
    zoomTo(m_targetView.zoom * factor, anchor.x(), anchor.y());
}

void SceneView2D::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    // The square follows the pointer from the moment it enters, not from its
    // first move: a view that opens under a resting pointer would otherwise
    // show the square where the pointer last was (or at the scene's origin).
    // Where the pointer cannot be told, the square waits for the first move.
    const QPoint at = mapFromGlobal(QCursor::pos());
    m_hoverPlaced = rect().contains(at);
    if (m_hoverPlaced) {
        m_hoverPos = mapToScene(QPointF(at));
        emit hoverUpdated(m_hoverPos, true, at);
    }
    update();
}

void SceneView2D::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    m_hoverPlaced = false;
    emit hoverUpdated(QPointF(0, 0), false, QPoint(0, 0));
    update();
}

QRectF SceneView2D::hoverChunkRect() const
{
    const auto chunkCorner = [](double v) {
        // Clamped to the 32-bit range so the cast below cannot overflow far out.
        const double block = std::clamp(std::floor(v), double(INT_MIN), double(INT_MAX));
        // Clearing the low four bits rounds down to a chunk corner, negatives included: -1 becomes
        // -16, 17 becomes 16.
        return double(qint32(block) & ~15);
    };
    return QRectF(chunkCorner(m_hoverPos.x()), chunkCorner(m_hoverPos.y()), 16, 16);
}

void SceneView2D::paintOverlay(QPainter*)
{
}

void SceneView2D::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Background colour first, then the old picture, then the pending item on top, so undelivered
    // tiles show what lies beneath.
    painter.fillRect(rect(), m_backgroundColor);
    if (m_backgroundItem.rect.width() > 0 && !m_backgroundItem.pixmap.isNull())
        painter.drawPixmap(mapFromScene(m_backgroundItem.rect), m_backgroundItem.pixmap,
                           QRectF(m_backgroundItem.pixmap.rect()));
    if (!m_pendingItem.pixmap.isNull())
        painter.drawPixmap(mapFromScene(m_pendingItem.rect), m_pendingItem.pixmap,
                           QRectF(m_pendingItem.pixmap.rect()));

    // The overlay can change pen, brush or transform without affecting the hover square and hint.
    painter.save();
    paintOverlay(&painter);
    painter.restore();

    if (m_hovering && m_hoverPlaced) {
        const QRectF chunk = mapFromScene(hoverChunkRect());
        painter.setOpacity(0.1);
        painter.fillRect(chunk, Qt::white);
        painter.setOpacity(0.7);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(QColor(QStringLiteral("#242b32")), Qt::SolidPattern), uiScale(), Qt::SolidLine,
                            Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(chunk);
    }
    painter.setOpacity(1.0);
    paintTexturesHint(&painter);
    painter.end();
    QWidget::paintEvent(event);
}

void SceneView2D::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Restarted on each resize, so only the last one in a burst rebuilds.
    m_resizeTimer.start(kResizeRefactorMs);
}

void SceneView2D::showEvent(QShowEvent* event)
{
    // A view resized or moved while hidden gets its scene rebuilt when shown.
    refactorScene(false);
    QWidget::showEvent(event);
}

void SceneView2D::hideEvent(QHideEvent* event)
{
    // No pan rebuilds while hidden; the next show rebuilds the scene.
    m_panRefactorTimer.stop();
    QWidget::hideEvent(event);
}
