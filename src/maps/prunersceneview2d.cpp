#include "maps/prunersceneview2d.h"

#include "conversion/worldscan.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAreaColor(0xf1, 0x0c, 0x0c);

// Map coordinates beyond this (in chunks, far outside any world) are clamped
// before they reach the painter.
constexpr double kCoordinateLimit = 16777216.0;

bool isDrawn(int type)
{
    return type >= PrunerLayerProperties::BOX && type <= PrunerLayerProperties::POLYGON;
}

// A record point in blocks, clamped; false when it is not a number.
bool blockPoint(double x, double y, QPointF* out)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    *out = QPointF(std::clamp(x, -kCoordinateLimit, kCoordinateLimit) * 16.0,
                   std::clamp(y, -kCoordinateLimit, kCoordinateLimit) * 16.0);
    return true;
}

// The painted form of one layer in blocks, with what its selection shows:
// the handle points in handle order and, for a split, its arrow.
struct Shape
{
    QPainterPath area;
    QVector<QPointF> handles;
    QLineF arrow;
};

// False for a layer that paints no area (time layers, records that are not
// numbers).
bool buildShape(const PrunerLayerProperties& props, const QRectF& clip, bool drawing, Shape* shape)
{
    QPointF a, b;
    switch (props.type) {
    case PrunerLayerProperties::BOX: {
        if (!blockPoint(props.x1, props.y1, &a) || !blockPoint(props.x2, props.y2, &b))
            return false;
        shape->area.addRect(QRectF(a, b).normalized().adjusted(-0.2, -0.2, 0.2, 0.2));
        shape->handles = {a, b, QPointF(a.x(), b.y()), QPointF(b.x(), a.y())};
        return true;
    }
    case PrunerLayerProperties::CIRCLE: {
        if (!blockPoint(props.x1, props.y1, &a) || !blockPoint(props.x2, props.y2, &b))
            return false;
        const double r = QLineF(a, b).length() + 0.4;
        // A circle that covers the whole clip rectangle is that rectangle:
        // a huge radius would otherwise be flattened into a huge polygon.
        const double far = std::max({QLineF(a, clip.topLeft()).length(), QLineF(a, clip.topRight()).length(),
                                     QLineF(a, clip.bottomLeft()).length(), QLineF(a, clip.bottomRight()).length()});
        if (far < r)
            shape->area.addRect(clip);
        else
            shape->area.addEllipse(a, r, r);
        shape->handles = {a, b};
        return true;
    }
    case PrunerLayerProperties::SPLIT: {
        if (!blockPoint(props.x1, props.y1, &a) || !blockPoint(props.x2, props.y2, &b))
            return false;
        const QLineF line(a, b);
        // Two equal points give no direction; the prune selects every chunk
        // for such a split ((c - a) · (b - a) = 0 counts as ahead).
        if (line.length() > 0) {
            shape->area.addPolygon(halfPlanePolygon(clip, QLineF(line.pointAt(-0.2 / line.length()), b)));
            shape->arrow = line;
        } else {
            shape->area.addRect(clip);
        }
        shape->handles = {a, b};
        return true;
    }
    case PrunerLayerProperties::POLYGON: {
        QPolygonF poly;
        for (const QPointF& v : props.polygon) {
            if (!blockPoint(v.x(), v.y(), &a))
                return false;
            poly << a;
        }
        shape->area.addPolygon(poly);
        shape->handles = poly;
        if (!drawing && shape->handles.size() > 1)
            shape->handles.removeLast();
        return true;
    }
    default:
        return false;
    }
}

// Whether a delivered InhabitedTime passes a time layer.
bool timeMatches(const PrunerLayerProperties& layer, qint64 t)
{
    if (layer.x1 == 0.0)
        return t > layer.time;
    if (layer.x1 == 1.0)
        return t == layer.time;
    if (layer.x1 == 2.0)
        return std::max<qint64>(t, 0) < layer.time;
    return false;
}

} // namespace

PrunerSceneView2D::PrunerSceneView2D(AbstractPrunerLayers* layers)
    : SceneView2D(nullptr), m_layers(layers)
{
    m_selectionBorderTimer.setInterval(100);
    connect(&m_selectionBorderTimer, &QTimer::timeout, this, &PrunerSceneView2D::selectionBorderOffsetTimer_handler);
    m_selectionBorderTimer.start();
    connect(this, &SceneView2D::clicked, this, &PrunerSceneView2D::clickedAt);
}

PrunerSceneView2D::~PrunerSceneView2D() = default;

QPointF PrunerSceneView2D::chunkPoint(QPointF scenePos, bool exact)
{
    if (!exact)
        scenePos = QPointF(16.0 * std::floor(scenePos.x() / 16.0) + 8.0, 16.0 * std::floor(scenePos.y() / 16.0) + 8.0);
    return scenePos * 0.0625;
}

QPointF PrunerSceneView2D::eventPoint(QMouseEvent* event) const
{
    return chunkPoint(mapToScene(event->localPos()), event->modifiers() & Qt::ControlModifier);
}

void PrunerSceneView2D::setMode(int mode)
{
    m_mode = mode;
    m_drawing = false;
    // A handle left active would be dragged by the next plain move.
    m_activeHandle = -1;
    update();
}

void PrunerSceneView2D::beginDrawing(QPointF p)
{
    m_newShapeProperties = PrunerLayerProperties();
    m_newShapeProperties.type = PrunerLayerProperties::Type(m_mode);
    m_activeHandle = 1;
    m_drawing = true;
    switch (m_mode) {
    case PrunerLayerProperties::BOX:
    case PrunerLayerProperties::CIRCLE:
        m_newShapeProperties.x1 = m_newShapeProperties.x2 = p.x();
        m_newShapeProperties.y1 = m_newShapeProperties.y2 = p.y();
        break;
    case PrunerLayerProperties::SPLIT:
        m_newShapeProperties.x1 = m_newShapeProperties.x2 = p.x();
        m_newShapeProperties.y1 = p.y();
        m_newShapeProperties.y2 = p.y() - 1.0;
        break;
    case PrunerLayerProperties::POLYGON:
        m_newShapeProperties.polygon << p << p;
        break;
    default:
        break;
    }
    update();
}

void PrunerSceneView2D::finishDrawing()
{
    m_activeHandle = -1;
    m_drawing = false;
    if (m_newShapeProperties.type == PrunerLayerProperties::POLYGON) {
        if (m_newShapeProperties.polygon.size() < 3) {
            update();
            return;
        }
        m_newShapeProperties.polygon << m_newShapeProperties.polygon.first();
    }
    emit createLayerRequested(m_newShapeProperties);
    update();
}

void PrunerSceneView2D::clickedAt(QPointF pos)
{
    if (m_mode != PrunerLayerProperties::POLYGON)
        return;
    const QPointF p = chunkPoint(pos, QApplication::keyboardModifiers() & Qt::ControlModifier);
    if (!m_drawing) {
        beginDrawing(p);
        return;
    }
    QPolygonF& poly = m_newShapeProperties.polygon;
    if (QLineF(p, poly.first()).length() < currentView().zoom) {
        poly.removeLast();
        finishDrawing();
        return;
    }
    // The clicked point fixes the moving vertex (it follows the mouse, so it
    // is normally there already) and a new moving vertex starts on it; a
    // second click on the last fixed vertex adds nothing.
    poly.last() = p;
    if (poly.size() >= 2 && poly[poly.size() - 2] == p)
        return;
    poly << p;
    ++m_activeHandle;
    update();
}

int PrunerSceneView2D::handleAt(const PrunerLayerProperties& props, QPointF p) const
{
    const double tolerance = currentView().zoom * 0.5 * uiScale();
    const auto hit = [&](double x, double y) { return QLineF(p, QPointF(x, y)).length() < tolerance; };
    switch (props.type) {
    case PrunerLayerProperties::BOX:
        if (hit(props.x1, props.y1))
            return 0;
        if (hit(props.x2, props.y2))
            return 1;
        if (hit(props.x1, props.y2))
            return 2;
        if (hit(props.x2, props.y1))
            return 3;
        return -1;
    case PrunerLayerProperties::CIRCLE:
    case PrunerLayerProperties::SPLIT:
        if (hit(props.x2, props.y2))
            return 1;
        if (hit(props.x1, props.y1))
            return 0;
        return -1;
    case PrunerLayerProperties::POLYGON: {
        int best = -1;
        double bestDistance = 0;
        for (int i = 0; i < props.polygon.size(); ++i) {
            const double d = QLineF(p, props.polygon[i]).length();
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best >= 0 && bestDistance < tolerance ? best : -1;
    }
    default:
        return -1;
    }
}

void PrunerSceneView2D::dragHandle(PrunerLayerProperties& props, QPointF p)
{
    int& h = m_activeHandle;
    switch (props.type) {
    case PrunerLayerProperties::BOX:
        // Crossing the opposite corner swaps the corners' roles, so a stays
        // the minimum and the same visual corner keeps following the mouse.
        if ((h == 0 || h == 2) && p.x() > props.x2) {
            h = h == 0 ? 3 : 1;
            props.x1 = props.x2;
            props.x2 = p.x();
        } else if ((h == 1 || h == 3) && p.x() < props.x1) {
            h = h == 1 ? 2 : 0;
            props.x2 = props.x1;
            props.x1 = p.x();
        }
        if ((h == 0 || h == 3) && p.y() > props.y2) {
            h = h == 0 ? 2 : 1;
            props.y1 = props.y2;
            props.y2 = p.y();
        } else if ((h == 1 || h == 2) && p.y() < props.y1) {
            h = h == 1 ? 3 : 0;
            props.y2 = props.y1;
            props.y1 = p.y();
        }
        if (h == 0 || h == 2)
            props.x1 = p.x();
        else
            props.x2 = p.x();
        if (h == 0 || h == 3)
            props.y1 = p.y();
        else
            props.y2 = p.y();
        break;
    case PrunerLayerProperties::CIRCLE:
    case PrunerLayerProperties::SPLIT:
        if (h == 1) {
            if (props.type == PrunerLayerProperties::SPLIT && QLineF(QPointF(props.x1, props.y1), p).length() < 1.0)
                p = QPointF(props.x1, props.y1 - 1.0);
            props.x2 = p.x();
            props.y2 = p.y();
        } else if (h == 0) {
            props.x2 += p.x() - props.x1;
            props.y2 += p.y() - props.y1;
            props.x1 = p.x();
            props.y1 = p.y();
        }
        break;
    case PrunerLayerProperties::POLYGON: {
        QPolygonF& poly = props.polygon;
        if (h < 0 || h >= poly.size())
            break;
        if (!m_drawing && (h == 0 || h == poly.size() - 1)) {
            poly.first() = p;
            poly.last() = p;
        } else {
            poly[h] = p;
        }
        break;
    }
    default:
        break;
    }
}

void PrunerSceneView2D::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && m_drawing
        && m_newShapeProperties.type == PrunerLayerProperties::POLYGON) {
        m_newShapeProperties.polygon.removeLast();
        finishDrawing();
        SceneView2D::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        SceneView2D::mousePressEvent(event);
        return;
    }
    if (!m_drawing && m_mode >= PrunerLayerProperties::BOX && m_mode <= PrunerLayerProperties::SPLIT) {
        beginDrawing(eventPoint(event));
        return;
    }
    AbstractPrunerLayer* selected = m_layers->selectedLayer();
    if (m_drawing || !selected) {
        SceneView2D::mousePressEvent(event);
        return;
    }
    m_activeHandle = handleAt(selected->properties(), mapToScene(event->localPos()) * 0.0625);
    if (m_activeHandle >= 0) {
        update();
        return;
    }
    SceneView2D::mousePressEvent(event);
}

void PrunerSceneView2D::mouseMoveEvent(QMouseEvent* event)
{
    AbstractPrunerLayer* selected = m_layers->selectedLayer();
    PrunerLayerProperties* target = m_drawing ? &m_newShapeProperties : selected ? &selected->properties() : nullptr;
    if (m_activeHandle != -1 && target) {
        dragHandle(*target, eventPoint(event));
        update();
        if (selected)
            selected->updateControls();
    }
    // The base pans only after a press it saw, which during a handle drag
    // happens only while a polygon is drawn; it always refreshes the hover.
    SceneView2D::mouseMoveEvent(event);
}

void PrunerSceneView2D::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_drawing && m_mode >= PrunerLayerProperties::BOX && m_mode <= PrunerLayerProperties::SPLIT)
            finishDrawing();
        if (!m_drawing) {
            m_activeHandle = -1;
            AbstractPrunerLayer* selected = m_layers->selectedLayer();
            if (selected && selected->type() == PrunerLayerProperties::POLYGON)
                m_layers->updateThumbnails();
        }
    }
    SceneView2D::mouseReleaseEvent(event);
}

void PrunerSceneView2D::selectionBorderOffsetTimer_handler()
{
    if (!m_drawing) {
        AbstractPrunerLayer* selected = m_layers->selectedLayer();
        if (!selected || !isDrawn(selected->type()))
            return;
    }
    m_dashOffset = m_dashOffset >= kDashPeriod ? 0 : m_dashOffset + 1;
    update();
}

QRectF PrunerSceneView2D::visibleRect() const
{
    const double z = currentView().zoom;
    const double s = uiScale();
    const QPointF c = currentView().position;
    return QRectF(c.x() - (width() / 2) * z / s, c.y() - (height() / 2) * z / s, width() * z / s,
                  height() * z / s);
}

QTransform PrunerSceneView2D::forward() const
{
    // The mapping of SceneView2D::mapFromScene as a transform.
    const double f = uiScale() / currentView().zoom;
    const QPointF c = currentView().position;
    return QTransform(f, 0, 0, f, width() / 2 - c.x() * f, height() / 2 - c.y() * f);
}

void PrunerSceneView2D::paintOverlay(QPainter* painter)
{
    const bool inverted = m_layers->isInverted();
    if (m_layers->isEmpty() && !m_drawing && !inverted)
        return;
    if (width() <= 0 || height() <= 0)
        return;
    const double z = currentView().zoom;
    const double s = uiScale();
    const QRectF visible = visibleRect();
    if (!visible.isValid() || std::abs(visible.x()) > 1e12 || std::abs(visible.y()) > 1e12)
        return;
    const double margin = std::max(int(10 * z), 10);
    const double widen = std::max(int(20 * z), 20);
    const QRectF clip(visible.x() - margin, visible.y() - margin, visible.width() + widen, visible.height() + widen);

    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    QVector<const PrunerLayerProperties*> timeLayers;
    Shape selectedShape;
    bool hasSelected = false;
    AbstractPrunerLayer* selected = m_layers->selectedLayer();
    for (AbstractPrunerLayer* layer : m_layers->layerList()) {
        const PrunerLayerProperties& props = layer->properties();
        if (props.type == PrunerLayerProperties::TIME) {
            timeLayers << &props;
            continue;
        }
        Shape shape;
        if (!buildShape(props, clip, false, &shape))
            continue;
        area.addPath(shape.area);
        if (!m_drawing && layer == selected) {
            selectedShape = shape;
            hasSelected = true;
        }
    }
    if (m_drawing) {
        Shape shape;
        if (buildShape(m_newShapeProperties, clip, true, &shape)) {
            area.addPath(shape.area);
            selectedShape = shape;
            hasSelected = true;
        }
    }
    // Cut to the clip rectangle: the painter then never sees coordinates
    // of a layer far outside the view.
    QPainterPath all;
    all.addRect(clip);
    area = inverted ? all.subtracted(area.simplified()) : all.intersected(area.simplified());

    const QTransform toWidget = forward();
    if (width() <= visible.width() / 16 && height() <= visible.height() / 16) {
        painter->save();
        painter->setOpacity(0.3);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kAreaColor);
        painter->drawPath(toWidget.map(area));
        painter->restore();
    } else {
        paintChunkMask(painter, area, visible, timeLayers);
    }

    if (!hasSelected)
        return;
    const QPainterPath outline = toWidget.map(selectedShape.area);
    painter->save();
    const int texture = int(40 * s);
    const QPixmap hatch = IconStore::instance()->prunerPatternDelete.scaled(texture, texture, Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation);
    painter->setBrush(QBrush(hatch));
    painter->setPen(QPen(kAreaColor, 2 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawPath(outline);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 3 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawPath(outline);
    QPen ants(Qt::white, 3 * s, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    ants.setDashPattern({5, 8});
    ants.setDashOffset(-m_dashOffset);
    painter->setPen(ants);
    painter->drawPath(outline);

    const int n = int(6 * s);
    painter->setPen(QPen(Qt::black, s));
    for (int i = 0; i < selectedShape.handles.size(); ++i) {
        const QPointF c = toWidget.map(selectedShape.handles[i]);
        painter->setBrush(i == m_activeHandle ? QColor(QStringLiteral("#228bf6")) : QColor(Qt::white));
        painter->drawRect(QRectF(c.x() - n, c.y() - n, 2 * n, 2 * n));
    }

    const QLineF arrow = toWidget.map(selectedShape.arrow);
    if (arrow.length() > 0) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        const double theta = std::atan2(arrow.dy(), arrow.dx());
        const double head = 10 * s;
        const QPointF b = arrow.p2();
        const QLineF lines[3] = {
            QLineF(b - head * QPointF(std::cos(theta - M_PI / 6), std::sin(theta - M_PI / 6)), b),
            QLineF(b - head * QPointF(std::cos(theta + M_PI / 6), std::sin(theta + M_PI / 6)), b),
            QLineF(arrow.p1(), arrow.pointAt(std::max(0.0, (arrow.length() - 3 * s) / arrow.length()))),
        };
        painter->setPen(QPen(Qt::black, 5 * s));
        painter->drawLines(lines, 3);
        painter->setPen(QPen(Qt::white, 2 * s));
        painter->drawLines(lines, 3);
    }
    painter->restore();
}

void PrunerSceneView2D::paintChunkMask(QPainter* painter, const QPainterPath& area, const QRectF& shown,
                                       const QVector<const PrunerLayerProperties*>& timeLayers)
{
    // Only the world's chunks (those a prune may reach) get a mask pixel:
    // the rectangle is cut to them before its corners become integers, so
    // a view far out neither overflows nor asks for a huge mask.
    const double limit = double(WorldScan::kMaxChunkCoord) * 16.0;
    const QRectF visible = shown.intersected(QRectF(-limit, -limit, 2 * limit, 2 * limit));
    if (visible.isEmpty())
        return;
    // One mask pixel per chunk, from the chunk before the visible corner
    // (cut down to a multiple of 16 toward zero) with a pixel to spare on
    // every side.
    const int x0 = int(visible.x() - std::fmod(visible.x(), 16.0));
    const int y0 = int(visible.y() - std::fmod(visible.y(), 16.0));
    const int cx0 = int(std::floor(x0 / 16.0)) - 1;
    const int cy0 = int(std::floor(y0 / 16.0)) - 1;
    const int w = int(visible.width() / 16 + 2);
    const int h = int(visible.height() / 16 + 2);
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setOpacity(0.35);
        mp.setPen(Qt::NoPen);
        mp.setBrush(kAreaColor);
        mp.scale(1.0 / 16, 1.0 / 16);
        mp.translate(-cx0 * 16.0, -cy0 * 16.0);
        mp.drawPath(area);
    }

    const TerrainItem& item = pendingItem();
    if (!timeLayers.isEmpty() && currentView().zoom == item.zoom) {
        const bool inverted = m_layers->isInverted();
        const int tile = item.tileSize();
        const int cols = item.columns();
        const int rows = item.rows();
        const bool complete = item.tileStates.size() >= cols * rows && item.inhabitedTimes.size() >= 8 * cols * rows;
        const QColor matchColor(0xf1, 0x0c, 0x0c, 89);
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // A chunk whose time is unknown (outside the composition, not
                // delivered yet, or without the tag) matches no time layer;
                // inverted, that keeps it, as the prune does.
                bool known = false;
                qint64 t = -1;
                const int col = int(std::floor(((cx0 + i) * 16.0 - item.rect.x()) / tile));
                const int row = int(std::floor(((cy0 + j) * 16.0 - item.rect.y()) / tile));
                if (complete && col >= 0 && col < cols && row >= 0 && row < rows) {
                    const int index = col * rows + row;
                    if (quint8(item.tileStates[index]) == 0xFF) {
                        t = qFromLittleEndian<qint64>(item.inhabitedTimes.constData() + 8 * index);
                        known = t >= 0;
                    }
                }
                bool match = false;
                for (const PrunerLayerProperties* layer : timeLayers)
                    match = match || (known && timeMatches(*layer, t));
                if (inverted) {
                    if ((match || !known) && qAlpha(mask.pixel(i, j)) > 0)
                        mask.setPixel(i, j, 0);
                } else if (match) {
                    mask.setPixelColor(i, j, matchColor);
                }
            }
        }
    }

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(forward().mapRect(QRectF(cx0 * 16.0, cy0 * 16.0, w * 16.0, h * 16.0)), mask);
    painter->restore();
}
