#pragma once

// Puts the program's own block database (built into the program from open
// data) into the working directory, where BlockDatabase::load() reads it.
//
// The installed file gets a stamp beside it ("<file>.stamp": the SHA-256 of
// the bytes installed, in hex). A file is written when it is absent, or when
// its stamp says this program installed it and it has not changed since; a
// file without a matching stamp is the user's own and stays.
//
// So that a start need not hash the installed file, a second file beside it
// ("<file>.hash": its size, its modification time in ms since the epoch and
// its SHA-256, separated by spaces) records the hash the file had at that
// size and time; a file whose size or time differ is hashed again. The
// built-in file's hash is computed when the program is built.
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

    // Its SHA-256 in hex.
    static QByteArray builtInHash();

    // The SHA-256 in hex of the file at `path`, taken from its hash record
    // while its size and time match it, else computed (and recorded). Empty
    // when there is no such file.
    static QByteArray installedHash(const QString& path);

    // The stamp file of an installed database.
    static QString stampPath(const QString& path) { return path + QStringLiteral(".stamp"); }
    // The hash record of a file (see above).
    static QString hashRecordPath(const QString& path) { return path + QStringLiteral(".hash"); }
};
