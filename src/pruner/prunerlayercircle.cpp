#include "pruner/prunerlayercircle.h"

#include "widgets/correctingdoublespinbox.h"
#include "widgets/customdoublespinbox.h"

#include <QGridLayout>
#include <cmath>

PrunerLayerCircle::PrunerLayerCircle(const QString& title, const PrunerLayerProperties& properties)
    : PrunerLayer(title, properties)
{
    xSpinBox = makeDecimalControl(QStringLiteral("X"), -2147483648.0, 2147483647.0);
    zSpinBox = makeDecimalControl(QStringLiteral("Z"), -2147483648.0, 2147483647.0);
    radiusSpinBox = makeDecimalControl(QStringLiteral("Radius"), 0.0, 2147483647.0);
    for (CustomDoubleSpinBox* box : {xSpinBox, zSpinBox, radiusSpinBox})
        connect(box, &CustomDoubleSpinBox::valueChanged, this, &PrunerLayerCircle::updateProps);
    controlsLayout->addWidget(xSpinBox, 0, 0);
    controlsLayout->addWidget(zSpinBox, 0, 1);
    controlsLayout->addWidget(radiusSpinBox, 1, 0, 1, 2);
    updateControls();
}

void PrunerLayerCircle::updateControls()
{
    xSpinBox->setValue(m_props.x1, true);
    zSpinBox->setValue(m_props.y1, true);
    radiusSpinBox->setValue(std::hypot(m_props.x2 - m_props.x1, m_props.y2 - m_props.y1), true);
}

void PrunerLayerCircle::updateProps()
{
    const double ox = m_props.x1;
    const double oz = m_props.y1;
    m_props.x1 = xSpinBox->spinBox->value();
    m_props.y1 = zSpinBox->spinBox->value();
    // The rim point moves with the centre, then takes the new radius along
    // its own direction.
    m_props.x2 += m_props.x1 - ox;
    m_props.y2 += m_props.y1 - oz;
    const double a = std::atan2(m_props.y2 - m_props.y1, m_props.x2 - m_props.x1);
    const double r = radiusSpinBox->spinBox->value();
    m_props.x2 = m_props.x1 + r * std::cos(a);
    m_props.y2 = m_props.y1 + r * std::sin(a);
    emit layerUpdated();
}
