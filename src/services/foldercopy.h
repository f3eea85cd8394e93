#pragma once

#include <QString>
#include <QStringList>

// Copying and checking whole folder trees.

// Recursive copy, hidden entries included; sub-folders are made with their
// parents. A symbolic link below `source` is copied as what it points to, so
// that the copy holds no link back into the source or anywhere else; a link
// that points to nothing, leads back into a folder that holds it (a loop),
// or leads to a folder another link of this copy led to already is not
// followed and fails the copy. Returns false when `source` is no folder or
// when anything could not be copied (it goes on with the rest); `error`,
// when given, then receives the first reason, naming the entry. New files
// keep the times of their originals. What makes the copy a world
// (holdsWorld: its "db", level.dat, a console save's files) is
// copied last, so that a copy cut short is no world. `full`, when given,
// says whether a file failed for want of space on the drive.
bool copyDirectory(const QString& source, const QString& destination, QString* error = nullptr,
                   bool* full = nullptr);

// True when every folder and file below `source` (hidden ones too, linked
// ones as what they point to) exists at the same relative place below
// `destination` as a folder or file that is no link, every file with its
// size. Logs "Directory <name> does not exist", "File <name> does not
// exist", "File <name> differs in size" or "Link <name> points to nothing"
// for each miss; `why`, when given, receives the first miss for the user
// (an entry that appeared or changed while it was copied).
bool verifyDirectoryCopy(const QString& source, const QString& destination, QString* why = nullptr);

// What `folder` holds, to tell later whether anything wrote it since (the
// game saving a world that is open here): one sorted line per entry below
// it, "d <path>", "l <path> -> <target>" or "f <path>\t<size> <mtime in ns>",
// with " <SHA-256>" after the time for a file whose time is too recent to
// tell a later rewrite by (see changedSince). A link is listed as a link and
// then what it leads to below its name (a folder's entries, a file's size
// and time); a link back to a folder that holds it is not entered. The
// hidden ".<name>.part-<x>" files of a save and ".<name>.VXLlock" lock
// files (WorldLock) are left out. Empty for a folder
// that is missing or empty. For a save file (a console's), the file and its
// companions "<save>.<x>" beside it, each by its name.
QStringList folderState(const QString& folder);

// The paths (relative, sorted; for a save file, the names) whose entries
// differ between `before` (a folderState() of `folder`) and what `folder`
// holds now; a file listed
// with its digest is read again when its size and time are as before.
QStringList changedSince(const QStringList& before, const QString& folder);

// For the page, when a save met its world changed since it was last read
// here (opened, chosen as an output, or saved; `changed`, the paths
// changedSince() gave): the world stays as it is, and what the save wrote is
// at `keptAt` (a whole world with `wholeWorld`, else the files an in-place
// save wrote).
QString changedSinceText(const QString& world, const QStringList& changed, const QString& keptAt, bool wholeWorld);

// Writes the file system that holds `folder` to the disk (syncfs). False
// when the system refused.
bool flushToDisk(const QString& folder);

// Gives every folder and file below `copy` (and `copy` itself) the mode of
// its counterpart below `world`, where it has one: run with the working copy
// and then with the user's world, a replaced world keeps the modes the
// user's files had, and new entries those of the working copy.
void copyModes(const QString& world, const QString& copy);

// Whether `folder` holds a world: a Java Edition or Bedrock Edition world's
// level.dat or database ("db"), or a console save's files; worldFiles()
// names those files (without "db").
bool holdsWorld(const QString& folder);
QStringList worldFiles();
