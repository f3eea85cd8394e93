#include "pruner/prunerlayersplit.h"

#include "widgets/correctingdoublespinbox.h"
#include "widgets/customdoublespinbox.h"

#include <QGridLayout>
#include <cmath>

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
} // namespace

PrunerLayerSplit::PrunerLayerSplit(const QString& title, const PrunerLayerProperties& properties)
    : PrunerLayer(title, properties)
{
    xSpinBox = makeDecimalControl(QStringLiteral("X"), -2147483648.0, 2147483647.0);
    zSpinBox = makeDecimalControl(QStringLiteral("Z"), -2147483648.0, 2147483647.0);
    angleSpinBox = makeDecimalControl(QStringLiteral("Angle"), 0.0, 360.0);
    for (CustomDoubleSpinBox* box : {xSpinBox, zSpinBox, angleSpinBox})
        connect(box, &CustomDoubleSpinBox::valueChanged, this, &PrunerLayerSplit::updateProps);
    controlsLayout->addWidget(xSpinBox, 0, 0);
    controlsLayout->addWidget(zSpinBox, 0, 1);
    controlsLayout->addWidget(angleSpinBox, 1, 0, 1, 2);
    updateControls();
}

double PrunerLayerSplit::bearing(const PrunerLayerProperties& p)
{
    // The map's Z grows downwards: the mathematical angle of (dx, −dz),
    // turned into a bearing clockwise from north.
    const double d = std::atan2(-(p.y2 - p.y1), p.x2 - p.x1) * kDegreesPerRadian;
    double r = std::fmod(d + 360.0, 360.0);
    if (r < 0)
        r += 360.0;
    double a = std::fmod(90.0 - r, 360.0);
    if (a < 0)
        a += 360.0;
    return a;
}

void PrunerLayerSplit::updateControls()
{
    xSpinBox->setValue(m_props.x1, true);
    zSpinBox->setValue(m_props.y1, true);
    angleSpinBox->setValue(bearing(m_props), true);
    m_shownAngle = angleSpinBox->spinBox->value();
    emit updateThumbnailRequested();
}

void PrunerLayerSplit::updateProps()
{
    const double ox = m_props.x1;
    const double oz = m_props.y1;
    // A hundredth of a degree moves the line by blocks far from its point:
    // an edit of X or Z must not turn it to the rounded figure on show.
    const double shown = angleSpinBox->spinBox->value();
    const double angle = shown == m_shownAngle ? bearing(m_props) : shown;
    m_props.x1 = xSpinBox->spinBox->value();
    m_props.y1 = zSpinBox->spinBox->value();
    m_props.x2 += m_props.x1 - ox;
    m_props.y2 += m_props.y1 - oz;
    const double len = std::hypot(m_props.x2 - m_props.x1, m_props.y2 - m_props.y1);
    const double a = (90.0 - angle) * kRadiansPerDegree;
    m_props.x2 = m_props.x1 + std::cos(a) * len;
    m_props.y2 = m_props.y1 - std::sin(a) * len;
    emit layerUpdated();
    emit updateThumbnailRequested();
}
