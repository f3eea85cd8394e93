#include "pruner/prunerlayertime.h"

#include "widgets/correctingspinbox.h"
#include "widgets/customspinbox.h"
#include "widgets/iconstore.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QGridLayout>
#include <QLabel>

PrunerLayerTime::PrunerLayerTime(const QString& title, const PrunerLayerProperties& properties)
    : PrunerLayer(title, properties)
{
    const float scale = uiScale();
    auto px = [scale](int n) { return QString::number(n * scale, 'g', 6); };

    auto* label = new QLabel(QStringLiteral("Select if InhabitedTime is:"));
    label->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, true));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setWordWrap(true);
    controlsLayout->addWidget(label, 0, 0, 1, 2, Qt::AlignCenter);

    IconStore* icons = IconStore::instance();
    modeSwitcher = new NamedSwitcher();
    modeSwitcher->setStyleSheet(
        QStringLiteral("NamedSwitcher{background-color: #1d2128; border: ") + px(1) +
        QStringLiteral("px solid #2c323a;border-radius: ") + px(4) + QStringLiteral("px; height:") + px(27) +
        QStringLiteral("px;}CustomButton{background-color: #2d333e; padding-left:") + px(14) +
        QStringLiteral("px; padding-right:") + px(14) + QStringLiteral("px; border-radius: ") + px(4) +
        QStringLiteral("px; height:") + px(26) +
        QStringLiteral("px;}NamedSwitcher>CustomButton{border: ") + px(1) +
        QStringLiteral("px solid #228bf6; border-width: 1px;}"));
    modeSwitcher->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    modeSwitcher->addIconOption(QSize(15, 15), icons->greaterThan, icons->greaterThanHover);
    modeSwitcher->addIconOption(QSize(15, 15), icons->equals, icons->equalsHover);
    modeSwitcher->addIconOption(QSize(15, 15), icons->lessThan, icons->lessThanHover);
    // Set before the connection: building the card is not an edit.
    modeSwitcher->setCurrentIndex(kStartMode);
    connect(modeSwitcher, &NamedSwitcher::currentIndexChanged, this, &PrunerLayerTime::updateProps);
    controlsLayout->addWidget(modeSwitcher, 1, 0);

    timeSpinBox = new CustomSpinBox(QString(), 0, 0, 2147483647, Qt::AlignRight, nullptr);
    timeSpinBox->setFixedWidth(int(68 * scale));
    timeSpinBox->setFixedHeight(int(28 * scale));
    connect(timeSpinBox->spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &PrunerLayerTime::updateProps);
    controlsLayout->addWidget(timeSpinBox, 1, 1);

    setThumbnail(icons->thumbTime);

    // The controls are the truth for a time layer, whatever the record held.
    m_props.x1 = double(modeSwitcher->currentIndex());
    m_props.time = qint64(timeSpinBox->spinBox->value());
    emit layerUpdated();
}

void PrunerLayerTime::updateProps()
{
    m_props.x1 = double(modeSwitcher->currentIndex());
    m_props.time = qint64(timeSpinBox->spinBox->value());
    emit layerUpdated();
}
