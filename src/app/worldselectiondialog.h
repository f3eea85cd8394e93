#pragma once

#include "widgets/framelessdialog.h"
#include "world/worldaccess.h"

#include <functional>

class CustomButton;
class CustomScrollListView;
class DPILabel;
class ElidedLabel;
class NamedSwitcher;
class QLabel;
class QStandardItem;
class WorldListModel;

// The modal dialog through which a tool picks one saved world of one
// edition: the edition's world list (sortable, refreshable, with a context
// menu to open or delete a world), browse buttons for worlds elsewhere, and
// a preview of the choice. It never opens a world: exec() returns 1 once the
// user confirmed a choice that passes the edition's check, and the caller
// then reads selectedWorldPath(). A title-bar close returns 0.
//
// Built for one platform, 0 to 4; any other number gives a dialog without a
// list (and without sorting, refreshing or browsing), whose remaining
// controls do nothing. GUI thread only.
class WorldSelectionDialog : public FramelessDialog
{
    Q_OBJECT
public:
    // Centres on parent (as a rule dialogHost()). openMode: "Open" or "Select".
    WorldSelectionDialog(QWidget* parent, WorldAccess::Platform platform, bool openMode);
    ~WorldSelectionDialog() override;
    WorldSelectionDialog(const WorldSelectionDialog&) = delete;
    WorldSelectionDialog& operator=(const WorldSelectionDialog&) = delete;

    // The chosen world's path, or empty when nothing is chosen.
    QString selectedWorldPath() const;

    // The pickers the browse buttons run; by default the file dialogs.
    // Return an empty string for a cancel.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)> folderPicker;
    std::function<QString(QWidget* parent, const QString& caption, const QString& start, const QString& filter)>
        filePicker;

    QWidget* mainWidget;
    NamedSwitcher* sortSwitcher;
    CustomButton* minecraftFolderButton = nullptr; // Java and Bedrock only
    CustomButton* refreshButton;
    CustomScrollListView* worldListView;
    // Over the list while it is empty: the source's emptyText().
    QLabel* emptyListLabel;
    CustomButton* browseFolderButton;
    CustomButton* browseFileButton;
    DPILabel* previewLabel;
    ElidedLabel* nameLabel;
    ElidedLabel* pathLabel;
    CustomButton* openWorldButton;
    // The edition's world source; null for a platform outside 0 to 4. Owned.
    WorldListModel* listModel = nullptr;
    // The choice: a clone of a list item or a browsed item. Owned; null when
    // nothing is chosen.
    QStandardItem* selectedItem = nullptr;
    WorldAccess::Platform platform;
    bool openMode;

public slots:
    void sortSwitcher_indexChanged(int index);
    void minecraftFolderButton_clicked();
    void refreshButton_clicked();
    void browseFolderButton_clicked();
    void browseFileButton_clicked();
    void worldListView_selectionChanged();
    // Shows or hides emptyListLabel for the list as it is now.
    void showEmptyText();
    void worldListView_doubleClicked();
    void worldListView_rightClicked(const QPoint& pos);
    void openWorldButton_clicked();
    void updateSelectedWorldPreview();

private:
    // Takes a browsed path: stores its folder under `key` when paths are
    // remembered, then makes it the choice (or clears the choice when it is
    // no world of this edition).
    void chooseBrowsed(const QString& path, const QString& key);
    void setChoice(QStandardItem* item);
    void resort();
};
