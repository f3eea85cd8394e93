#include "pruner/prunerwidget.h"

#include "app/workspacewidget.h"
#include "pruner/prunerselectionwidget.h"
#include "pruner/prunerworkspace.h"
#include "widgets/resizeablestackedwidget.h"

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

int PrunerWidget::extraHeightWanted() const
{
    for (int i = 0; i < workspaceCount(); ++i) {
        if (stackedWidget->currentWidget() != viewAt(i))
            continue;
        const auto* held = dynamic_cast<const HeldToolWorkspace<PrunerWorkspace>*>(workspaceAt(i));
        return held ? held->workspace()->sidebarShortfall() : 0;
    }
    return 0;
}
