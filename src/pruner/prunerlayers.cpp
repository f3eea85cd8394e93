#include "pruner/prunerlayers.h"

#include "pruner/prunerlayerbox.h"
#include "pruner/prunerlayercircle.h"
#include "pruner/prunerlayerpolygon.h"
#include "pruner/prunerlayersplit.h"
#include "pruner/prunerlayertime.h"
#include "widgets/dialoghost.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// The split canvas is 310 × 310 with its centre at (155, 155).
constexpr qreal kCanvas = 310.0;
constexpr qreal kCentre = 155.0;

} // namespace

PrunerLayers::PrunerLayers() : QObject(nullptr)
{
    qRegisterMetaType<PrunerLayersSnapshot>("PrunerLayersSnapshot");
}

PrunerLayers::~PrunerLayers()
{
    for (PrunerLayer* layer : qAsConst(m_layers)) {
        if (!layer->parentWidget())
            delete layer;
    }
}

PrunerLayer* PrunerLayers::addLayer(const PrunerLayerProperties& properties)
{
    PrunerLayer* layer = nullptr;
    switch (properties.type) {
    case PrunerLayerProperties::BOX:
        layer = new PrunerLayerBox(QStringLiteral("BOX"), properties);
        break;
    case PrunerLayerProperties::CIRCLE:
        layer = new PrunerLayerCircle(QStringLiteral("CIRCLE"), properties);
        break;
    case PrunerLayerProperties::SPLIT:
        layer = new PrunerLayerSplit(QStringLiteral("SPLIT"), properties);
        break;
    case PrunerLayerProperties::POLYGON:
        layer = new PrunerLayerPolygon(QStringLiteral("POLYGON"), properties);
        break;
    case PrunerLayerProperties::TIME:
        layer = new PrunerLayerTime(QStringLiteral("TIME"), properties);
        break;
    default:
        return nullptr;
    }
    if (layer->type() == PrunerLayerProperties::SPLIT || layer->type() == PrunerLayerProperties::POLYGON)
        connect(layer, &PrunerLayer::updateThumbnailRequested, this, &PrunerLayers::updateThumbnails);

    m_layers.append(layer);
    selectLayer(m_layers.size() - 1);
    connect(layer, &PrunerLayer::layerSelectRequested, this, &PrunerLayers::layer_selectRequested);
    connect(layer, &PrunerLayer::layerDeleteRequested, this, &PrunerLayers::layer_deleteRequested);
    connect(layer, &PrunerLayer::layerUpdated, this, &PrunerLayers::layersUpdated);
    updateThumbnails();
    emit layersUpdated();
    return layer;
}

void PrunerLayers::release(PrunerLayer* layer)
{
    // The card may be inside its delete button's click handler: it is taken
    // out of sight and of every connection now and freed by the event loop.
    disconnect(layer, nullptr, this, nullptr);
    layer->hide();
    layer->deleteLater();
}

void PrunerLayers::removeLayer(int index)
{
    if (index < 0 || index >= m_layers.size())
        return;
    release(m_layers.takeAt(index));
    emit layersUpdated();
}

void PrunerLayers::clear()
{
    while (!m_layers.isEmpty())
        release(m_layers.takeLast());
    emit layersUpdated();
}

void PrunerLayers::selectLayer(int index)
{
    for (int i = 0; i < m_layers.size(); ++i)
        m_layers.at(i)->setSelected(i == index);
    emit layersUpdated();
}

PrunerLayer* PrunerLayers::selectedLayer() const
{
    for (PrunerLayer* layer : m_layers) {
        if (layer->isSelected())
            return layer;
    }
    return nullptr;
}

QVector<AbstractPrunerLayer*> PrunerLayers::layerList() const
{
    QVector<AbstractPrunerLayer*> list;
    list.reserve(m_layers.size());
    for (PrunerLayer* layer : m_layers)
        list.append(layer);
    return list;
}

PrunerLayersSnapshot PrunerLayers::snapshot() const
{
    PrunerLayersSnapshot copy;
    copy.inverted = m_inverted;
    copy.layers.reserve(m_layers.size());
    for (const PrunerLayer* layer : m_layers)
        copy.layers.append(layer->properties());
    return copy;
}

void PrunerLayers::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    updateThumbnails();
    emit layersUpdated();
}

void PrunerLayers::updateThumbnails()
{
    IconStore* icons = IconStore::instance();
    for (PrunerLayer* layer : qAsConst(m_layers)) {
        switch (layer->type()) {
        case PrunerLayerProperties::BOX:
            layer->setThumbnail(m_inverted ? icons->thumbBoxDeleteInverse : icons->thumbBoxDelete);
            break;
        case PrunerLayerProperties::CIRCLE:
            layer->setThumbnail(m_inverted ? icons->thumbCircleDeleteInverse : icons->thumbCircleDelete);
            break;
        case PrunerLayerProperties::SPLIT:
        case PrunerLayerProperties::POLYGON:
            layer->setThumbnail(paintedThumbnail(layer->properties(), m_inverted));
            break;
        default:
            break;
        }
    }
}

QPixmap PrunerLayers::paintedThumbnail(const PrunerLayerProperties& props, bool inverted)
{
    const bool polygon = props.type == PrunerLayerProperties::POLYGON;
    if (!polygon && props.type != PrunerLayerProperties::SPLIT)
        return QPixmap();

    QImage image = IconStore::instance()->thumbSplitDelete.toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        image = QImage(int(kCanvas), int(kCanvas), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
    }

    QPainterPath erase;
    QPainterPath stroke;
    if (polygon) {
        // The polygon, centred on the canvas and scaled to 90 % of it.
        const QRectF bounds = props.polygon.boundingRect();
        qreal s = 1.0;
        if (bounds.width() > 0 || bounds.height() > 0)
            s = qMin(kCanvas / bounds.width(), kCanvas / bounds.height()) * 0.9;
        QTransform t;
        t.translate(kCentre, kCentre);
        t.scale(s, s);
        t.translate(-(bounds.x() + bounds.width() * 0.5), -(bounds.y() + bounds.height() * 0.5));
        const QPolygonF p = t.map(props.polygon);
        erase.setFillRule(Qt::OddEvenFill);
        if (!inverted)
            erase.addRect(QRectF(0, 0, kCanvas, kCanvas));
        erase.addPolygon(p);
        stroke.addPolygon(p);
    } else {
        // Only the split's direction shows: its line runs through the centre.
        // The visible side is the half of a 2000-wide square ahead of the cut
        // (behind it when inverted) and the erased side the other half; both
        // come from one clipping each, which keeps the shared cut exact.
        const QPointF p1(props.x1, props.y1);
        const QPointF p2(props.x2, props.y2);
        const QRectF around(p1.x() - 1000.0, p1.y() - 1000.0, 2000.0, 2000.0);
        const QPointF shift = QPointF(kCentre, kCentre) - p1;
        QPolygonF ahead;
        QPolygonF behind;
        if (p1 == p2) {
            // No direction: nothing lies ahead, everything behind.
            behind = QPolygonF(around).translated(shift);
        } else {
            ahead = halfPlanePolygon(around, QLineF(p1, p2)).translated(shift);
            behind = halfPlanePolygon(around, QLineF(p1, p1 - (p2 - p1))).translated(shift);
        }
        stroke.addPolygon(inverted ? behind : ahead);
        erase.addPolygon(inverted ? ahead : behind);
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(erase);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(QStringLiteral("#f10c0c")), 10 * uiScale(), Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.drawPath(stroke);
    painter.end();
    return QPixmap::fromImage(image);
}

void PrunerLayers::layer_selectRequested()
{
    selectLayer(m_layers.indexOf(qobject_cast<PrunerLayer*>(sender())));
}

void PrunerLayers::layer_deleteRequested()
{
    QPointer<PrunerLayer> layer = qobject_cast<PrunerLayer*>(sender());
    if (!layer || !m_layers.contains(layer.data()))
        return;
    // A deleted layer cannot be brought back: the user confirms first, and
    // a dismissed question keeps the layer.
    SmallDialog question(dialogHost(), QStringLiteral("Delete Layer"),
                         QStringLiteral("Do you want to delete this %1 layer? This cannot be undone.")
                             .arg(layer->title().toLower()),
                         1);
    if (question.exec() != 0 || !layer)
        return;
    // The list may have changed while the question was open.
    removeLayer(m_layers.indexOf(layer.data()));
}
