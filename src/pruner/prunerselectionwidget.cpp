#include "pruner/prunerselectionwidget.h"

#include "app/platformbuttonrow.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

#include <QGridLayout>

PrunerSelectionWidget::PrunerSelectionWidget(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("prunerSelectionWidget"));
    setStyleSheet(QStringLiteral("#prunerSelectionWidget{background-color: #232830; border: %1px solid #2c323a; "
                                 "border-radius: %2px;}")
                      .arg(n(1 * s), n(8 * s)));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(20);
    grid->setContentsMargins(20, 20, 20, 20);

    titleLabel = new DPILabel(this);
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 14, QFont::Normal, false));
    titleLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    titleLabel->setText(tr("Select a World to Prune"));
    grid->addWidget(titleLabel, 0, 0, 1, 2, Qt::AlignCenter);

    platformRow = new PlatformButtonRow(this);
    grid->addWidget(platformRow, 1, 0, 1, 2);
    connect(platformRow, &PlatformButtonRow::worldSelected, this, &PrunerSelectionWidget::worldSelected);
}
