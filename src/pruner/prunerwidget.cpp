#include "pruner/prunerwidget.h"

#include "pruner/prunerselectionwidget.h"

PrunerWidget::PrunerWidget(QWidget* parent) : ToolPage(false, false, parent)
{
    setStyleSheet(QStringLiteral("PrunerWidget{background-color: #1d2128;}"));
    factory = defaultFactory();
    selectionWidget = new PrunerSelectionWidget;
    setChooser(selectionWidget);
    connect(selectionWidget, &PrunerSelectionWidget::worldSelected, this, &ToolPage::addNewWorkspace);
}

ToolPage::Factory& PrunerWidget::defaultFactory()
{
    static Factory factory;
    return factory;
}
