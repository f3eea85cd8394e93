#pragma once

#include <QSettings>

// The one settings object of the process. Building it stores the default of
// every known key that is not stored yet; everything else is plain QSettings.
//
// main builds it (through instance()) before any worker thread exists, so the
// unlocked first-use construction is safe; afterwards any thread may read it.
class AppSettings : public QSettings
{
    Q_OBJECT
public:
    AppSettings();

    static AppSettings* instance();

    // The keys the constructor seeds, in the order it writes them.
    static QStringList seededKeys();

    // Computed default folders (see the constructor).
    static QString javaSavesFolder();
    static QString bedrockWorldsFolder();
    // The first desktop folder that exists; the home folder when none does.
    static QString firstDesktopFolder();
    static QString firstAppDataFolder();
};
