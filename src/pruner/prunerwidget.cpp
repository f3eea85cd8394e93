#include "pruner/prunerwidget.h"

#include "pruner/prunerselectionwidget.h"
#include "pruner/prunerworkspace.h"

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
    static Factory factory = [](WorkspaceWidget* view, int platform, const QString& path) {
        return holdToolWorkspace(new PrunerWorkspace(view, path, platform));
    };
    return factory;
}
