#pragma once

#include <QSplitter>

class CustomButton;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLayout;
class QStackedWidget;
class QVBoxLayout;

// The visible frame of one open editor or pruner workspace: a sidebar on the
// left (the workspace chooser, the open-another-world button, "Close" and
// "Save", then whatever the workspace adds) and a stack of module pages on
// the right. The workspace controller fills both and listens to the three
// signals; the page that built the frame deletes it when the workspace is
// closed. Module pages handed to addToStackedWidget are owned by the stack.
// GUI thread only.
class WorkspaceWidget : public QSplitter
{
    Q_OBJECT
public:
    // resizableSidebar: the user may drag the sidebar wider than 242 (scaled).
    // fileEntries: the open-world menu also offers "Open NBT File..." and
    // "New NBT File". The editor passes (true, true), the pruner (false, false).
    WorkspaceWidget(bool resizableSidebar, bool fileEntries, QWidget* parent);

    CustomButton* saveButton;
    QVBoxLayout* sidebarLayout;
    QStackedWidget* moduleStack;
    QHBoxLayout* topRow;
    CustomButton* openWorldButton;
    QAction* saveAction;
    const bool fileEntries;

signals:
    void closeWorkspaceEvent();
    void saveWorkspaceEvent();
    // platform: a Workspace::Platform, 0 to 4 for a world of that edition,
    // Workspace::File for an NBT file; path: the world or file, or
    // Workspace::newFilePath().
    void worldSelected(int platform, const QString& path);

public slots:
    void setWorkspaceComboBox(QComboBox* workspaceComboBox);
    void addToSidebar(QWidget* widget, int stretch = 0);
    void addToSidebar(QLayout* layout, int stretch = 0);
    void addToStackedWidget(QWidget* widget);
    void setStackedWidgetIndex(int index);
    // Removes and deletes the page at `index`, then shows the page before it
    // when there is one (otherwise the page the stack chose). An index
    // without a page changes nothing. REQUIRES: not called from inside an
    // event handler of that page.
    void removeStackedWidgetIndex(int index);
    void darkenStackedWidget();
    void lightenStackedWidget();
    void closeWorkspaceButton_clicked();
    void saveWorkspaceButton_clicked();
    void saveActionTriggered();
    // Runs the open-world menu and whatever dialog its entry needs.
    void addWorkspaceButton_clicked();

protected:
    // A double click on the splitter handle narrows the sidebar to its minimum.
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void openWorld(int platform);
    void openNbtFile();
};
