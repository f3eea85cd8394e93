#pragma once

// Puts the program's own block database (built into the program from open
// data) into the working directory, where BlockDatabase::load() reads it.
//
// The installed file gets a stamp beside it ("<file>.stamp": the SHA-256 of
// the bytes installed, in hex). A file is written when it is absent, or when
// its stamp says this program installed it and it has not changed since; a
// file without a matching stamp is the user's own and stays.
//
// Threads: call from one thread before the database is loaded.

#include <QByteArray>
#include <QString>

class BlockDatabaseInstaller
{
public:
    enum Result {
        Installed,   // the file was absent and is now the built-in one
        Updated,     // an older built-in file was replaced
        Current,     // the installed built-in file is the current one
        UserFile,    // the user's own file stays in use
        WriteFailed, // the file could not be written (the old one, if any, stays)
        NoBuiltIn,   // this build carries no database
    };

    // Installs into `path` (normally BlockDatabase::databasePath()) and logs
    // which file is in use.
    static Result install(const QString& path);

    // The built-in database file; empty when the build carries none.
    static QByteArray builtIn();

    // The stamp file of an installed database.
    static QString stampPath(const QString& path) { return path + QStringLiteral(".stamp"); }
};
