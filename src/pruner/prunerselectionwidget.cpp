#include "pruner/prunerselectionwidget.h"

#include "app/platformbuttonrow.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

#include <QGridLayout>

PrunerSelectionWidget::PrunerSelectionWidget(QWidget* parent) : QWidget(parent)
{
    platformRow = new PlatformButtonRow(this);
    frameWorldChooser(this, QStringLiteral("prunerSelectionWidget"), tr("Select a World to Prune"), platformRow,
                      titleLabel);
    connect(platformRow, &PlatformButtonRow::worldSelected, this, &PrunerSelectionWidget::worldSelected);
}
