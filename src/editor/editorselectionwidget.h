#pragma once

#include <QString>
#include <QWidget>

class CustomButton;
class DPILabel;
class PlatformButtonRow;

// The editor page's chooser while no workspace is open: the title "Select a
// World to Edit" over the five edition buttons, and a "More" menu for single
// NBT files ("Open NBT File..." and "New NBT File"). A choice is announced by
// worldSelected; the chooser opens and reads nothing itself, and a cancelled
// dialog or a dismissed menu announces nothing. GUI thread only.
class EditorSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit EditorSelectionWidget(QWidget* parent = nullptr);

    DPILabel* titleLabel;
    // The five edition buttons and their dialogs; tests answer the world
    // dialog through its runWorldDialog.
    PlatformButtonRow* platformRow;
    CustomButton* moreButton;

signals:
    // platform: 0 to 4 (Java, Bedrock, Xbox 360, PlayStation 3, Wii U), or
    // Workspace::File with an NBT file's path or Workspace::newFilePath().
    void worldSelected(int platform, const QString& path);

public slots:
    void moreButton_clicked();

private:
    // "Open NBT File...": the file dialog, remembering the file's folder.
    void openNbtFile();
};
