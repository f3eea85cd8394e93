#pragma once

// Puts the program's own converter scripts (main.lua and the modules beside
// it, built into the program) into "<workingDir>/CONVERTER/scripts", where
// ConverterContext runs them.
//
// The folder is one unit with one stamp ("<folder>/.installed.stamp": the
// SHA-256, in hex, of the unit as installed). The unit's hash covers every
// regular file under the folder except the stamp, by relative path and
// contents in path order, so that a file added, removed or edited by the
// user changes it. The built-in scripts are written when the folder holds no
// script, or when the stamp says this program installed them and nothing has
// changed since; otherwise the folder is the user's own and all of it stays.
//
// Threads: call from one thread before any conversion starts.

#include <QByteArray>
#include <QMap>
#include <QString>

class ConverterScriptsInstaller
{
public:
    enum Result {
        Installed,   // the folder held no script and now holds the built-in ones
        Updated,     // an older built-in set was replaced
        Current,     // the installed built-in set is the current one
        UserFiles,   // the user's own scripts stay in use
        WriteFailed, // the scripts could not be written (the old ones stay)
        NoBuiltIn,   // this build carries no scripts
    };

    // Installs into `folder` (normally defaultFolder()) and logs which
    // scripts are in use.
    static Result install(const QString& folder);

    // "<paths/workingDir>/CONVERTER/scripts".
    static QString defaultFolder();

    // The built-in scripts by relative path ("main.lua", ...).
    static QMap<QString, QByteArray> builtIn();

    // The hash of a set of files by relative path, as stamped.
    static QByteArray hashOf(const QMap<QString, QByteArray>& files);

    // The stamp file of a scripts folder.
    static QString stampPath(const QString& folder) { return folder + QStringLiteral("/.installed.stamp"); }
};
