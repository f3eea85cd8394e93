#include "pruner/prunerlayerbox.h"

#include "widgets/customdoublespinbox.h"
#include "widgets/correctingdoublespinbox.h"

#include <QGridLayout>

PrunerLayerBox::PrunerLayerBox(const QString& title, const PrunerLayerProperties& properties)
    : PrunerLayer(title, properties)
{
    xSpinBox = makeDecimalControl(QStringLiteral("X"), -2147483648.0, 2147483647.0);
    zSpinBox = makeDecimalControl(QStringLiteral("Z"), -2147483648.0, 2147483647.0);
    widthSpinBox = makeDecimalControl(QStringLiteral("W"), 0.0, 2147483647.0);
    heightSpinBox = makeDecimalControl(QStringLiteral("H"), 0.0, 2147483647.0);
    for (CustomDoubleSpinBox* box : {xSpinBox, zSpinBox, widthSpinBox, heightSpinBox})
        connect(box, &CustomDoubleSpinBox::valueChanged, this, &PrunerLayerBox::updateProps);
    controlsLayout->addWidget(xSpinBox, 0, 0);
    controlsLayout->addWidget(zSpinBox, 0, 1);
    controlsLayout->addWidget(widthSpinBox, 1, 0);
    controlsLayout->addWidget(heightSpinBox, 1, 1);
    updateControls();
}

void PrunerLayerBox::updateControls()
{
    xSpinBox->setValue(m_props.x1, true);
    zSpinBox->setValue(m_props.y1, true);
    widthSpinBox->setValue(m_props.x2 - m_props.x1, true);
    heightSpinBox->setValue(m_props.y2 - m_props.y1, true);
}

void PrunerLayerBox::updateProps()
{
    m_props.x1 = xSpinBox->spinBox->value();
    m_props.y1 = zSpinBox->spinBox->value();
    m_props.x2 = m_props.x1 + widthSpinBox->spinBox->value();
    m_props.y2 = m_props.y1 + heightSpinBox->spinBox->value();
    emit layerUpdated();
}
