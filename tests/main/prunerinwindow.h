#pragma once

// The program's window with a world open in its pruner page, the map drawing
// nothing (its terrain is not what these tests look at).

#include "app/workspacewidget.h"
#include "main/mainwindow.h"
#include "maps/worldview2d.h"
#include "pruner/prunerwidget.h"
#include "pruner/prunerworkspace.h"
#include "widgets/custombutton.h"
#include "widgets/workspace.h"

namespace vxltest {

// Chooses the Pruner tab and opens the Java Edition world `world` there;
// the new workspace, or null when none was made.
inline PrunerWorkspace* openInPruner(MainWindow* w, const QString& world)
{
    PrunerWorkspace* opened = nullptr;
    w->prunerWidget->factory = [&opened](WorkspaceWidget* view, int platform, const QString& path) {
        opened = new PrunerWorkspace(view, path, platform);
        if (opened->worldView) {
            opened->worldView->renderHook = [](const WorldView2D::RenderRequest&) {};
            opened->worldView->abortHook = [] {};
        }
        return holdToolWorkspace(opened);
    };
    w->tabButtonPruner->click();
    w->prunerWidget->addNewWorkspace(Workspace::Java, world);
    return opened;
}

} // namespace vxltest
