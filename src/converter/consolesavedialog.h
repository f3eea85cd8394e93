#pragma once

#include "widgets/framelessdialog.h"
#include "widgets/workspace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CustomButton;
class CustomComboBox;
class NamedSwitcher;
class QLineEdit;
class WorldAccess;

// The modal dialog through which a converted PlayStation 3 world is saved:
// the world's name as the console lists it, the region edition the save is
// meant for (chosen, or imported from an existing save's PARAM.SFO), and
// three ways to save: a complete save folder on a PS3 formatted USB drive
// ("<root>/PS3/SAVEDATA/<name>"), a complete save folder in a folder of the
// computer, or the bare "GAMEDATA" file. The dialog stays open after every
// save and ends only through its title bar.
//
// A save folder ("<product code of the region><yyMMddHHmmss of the end of
// the conversion>") is built in "OUTPUT_WORLD" of the workspace's temporary
// folder, then copied to its destination: into "<name>.new" beside it,
// checked against the build, the old folder (if any, after the user agreed)
// renamed aside, the new one renamed in, and only then the old one removed.
// Any failure leaves what was at the destination in place and shows an
// "ERROR-" banner instead of "World Saved".
//
// exec() returns 1 when at least one save succeeded, else 0 (savedAny()
// tells the same). GUI thread only.
class ConsoleSaveDialog : public FramelessDialog
{
    Q_OBJECT
public:
    // Centres on parent (as a rule dialogHost()). `workspace` is not owned;
    // its worlds are used only when it is a ConverterWorkspace. title,
    // iconPath and titleBarFlag go to the title bar.
    ConsoleSaveDialog(QWidget* parent, Workspace* workspace, Workspace::Platform platform, const QString& title,
                      const QString& iconPath, bool titleBarFlag);
    ~ConsoleSaveDialog() override;
    ConsoleSaveDialog(const ConsoleSaveDialog&) = delete;
    ConsoleSaveDialog& operator=(const ConsoleSaveDialog&) = delete;

    // Whether at least one save of this dialog succeeded.
    bool savedAny() const { return m_savedAny; }

    // The save folder name for the current region and the output world's
    // time stamp.
    QString saveFolderName() const;

    // The roots searched in order by "Save to USB" for a folder "PS3"; by
    // default those of the mounted volumes.
    std::function<QStringList()> driveRoots;

    QWidget* mainWidget;
    CustomButton* inputMetadataButton;
    CustomButton* saveUSBButton;
    CustomButton* saveComputerButton;
    CustomButton* saveRawButton;
    QLineEdit* worldNameLineEdit;
    NamedSwitcher* metadataSwitcher;
    CustomComboBox* metadataComboBox;
    Workspace::Platform platform;
    // The region index as decimal text, "0" to "4".
    QByteArray region;
    // False until construction has filled the fields; the slots that store
    // settings do nothing before.
    bool ready = false;
    Workspace* workspace;           // not owned
    WorldAccess* inputWorld = nullptr;  // not owned
    WorldAccess* outputWorld = nullptr; // not owned

public slots:
    void metadataSwitcherChanged(int index);
    void metadataComboBoxChanged(int regionIndex);
    void inputMetadataButtonClicked();
    void saveUSBButtonClicked();
    void saveComputerButtonClicked();
    void saveRawButtonClicked();

public:
    // Builds the save folder "OUTPUT_WORLD/<folderName>" in the workspace:
    // THUMB, ICON0.png, GAMEDATA, METADATA, PARAM.SFO. Returns its path, or
    // an empty string when any part of it could not be made.
    QString buildOutputWorld(const QString& folderName);
    // Shows the stored region in the field the switcher selects.
    void updateMetadataField();

    // The 64 x 64 PNG of THUMB and ICON0.png for a world icon (null: the
    // packaged default picture): scaled to cover, cut at the top left.
    static QByteArray thumbnailPng(const QImage& icon);

    // "The world has been saved." with where: the save folder made and
    // the folder it is in (`folder`), or the GAMEDATA file written.
    static QString savedText(const QString& where, bool folder);
    // The USB save's failure when no root of `roots` holds a folder "PS3",
    // with the drives it looked on.
    static QString noDriveText(const QStringList& roots);

private:
    // The output world's save bytes; empty when they cannot be built.
    QByteArray gameData() const;
    // Puts the built folder at parentFolder/<name> as described above,
    // asking before an existing one is replaced. Returns an empty string on
    // success, else the error text (without "ERROR-").
    QString placeSaveFolder(const QString& built, const QString& parentFolder, const QString& name,
                            const QString& question, const QString& declined, const QString& failed);
    // Shows "World Saved" naming `where` (the save folder, or the file
    // unless `folder`).
    void saved(const QString& where, bool folder);

    bool m_savedAny = false;
};
