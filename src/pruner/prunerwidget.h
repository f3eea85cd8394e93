#pragma once

#include "app/toolpage.h"

class PrunerSelectionWidget;

// The pruner's page: the world chooser while no workspace is open, otherwise
// one pruner workspace per chosen world in its own view (sidebar of fixed
// width, worlds only in the open-world menu), switched by the combo box in
// the view's sidebar. A save that returned true posts "The world has been
// saved!". GUI thread only.
class PrunerWidget : public ToolPage
{
    Q_OBJECT
public:
    explicit PrunerWidget(QWidget* parent = nullptr);

    // The factory every new page starts with: builds a pruner workspace on a
    // view. Tests replace it with small workspaces of their own.
    static Factory& defaultFactory();

    // How much taller than its least the page must be for the workspace on
    // display to show its layer list and Prune button without scrolling
    // (PrunerWorkspace::sidebarShortfall); 0 while the chooser shows.
    int extraHeightWanted() const;

    PrunerSelectionWidget* selectionWidget;
};
