#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CustomButton;
class DPILabel;
class QGridLayout;
class WorldSelectionDialog;

// The row of five large edition buttons through which a tool picks the world
// it works on (Java, Bedrock, Xbox 360, PlayStation 3, Wii U, in the order of
// the platform values 0 to 4). Xbox 360 saves are picked as a single file in
// the file dialog (start folder "paths/x360WorldBrowseFile", written back
// while "config/rememberPaths" is true); every other edition through a modal
// WorldSelectionDialog in open mode, centred on dialogHost(). A choice is
// announced by worldSelected; a cancelled dialog announces nothing. The row
// opens and checks nothing itself. Its owner supplies the title and whatever
// else surrounds it. GUI thread only.
class PlatformButtonRow : public QWidget
{
    Q_OBJECT
public:
    explicit PlatformButtonRow(QWidget* parent = nullptr);

    // The button of platform 0 to 4, null for any other number.
    CustomButton* button(int platform) const;

    // Runs the world selection dialog and returns its result code (1 for a
    // confirmed choice). By default QDialog::exec; tests replace it to drive
    // the dialog without a nested event loop.
    std::function<int(WorldSelectionDialog& dialog)> runWorldDialog;

    CustomButton* javaButton;
    CustomButton* bedrockButton;
    CustomButton* x360Button;
    CustomButton* ps3Button;
    CustomButton* wiiuButton;

signals:
    // platform: 0 to 4; path: the chosen save file (Xbox 360) or what the
    // world selection dialog returned, never empty.
    void worldSelected(int platform, const QString& path);

public slots:
    void platformButton_clicked();
    // What a click on the button of `platform` does.
    void choose(int platform);
};

// Frames `chooser` as a tool's world chooser: the rounded panel (its object
// name becomes `objectName`), a grid with the title `title` across row 0 and
// `row` across row 1. Returns the grid (column 1 of row 0 is free for extra
// controls over the title's right end); `titleLabel` receives the title.
QGridLayout* frameWorldChooser(QWidget* chooser, const QString& objectName, const QString& title,
                               PlatformButtonRow* row, DPILabel*& titleLabel);
