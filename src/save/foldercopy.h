#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Copying, checking and listing whole folder trees.

// Copies `source` into `destination` (made with its parents), hidden entries
// included, each link as what it leads to; a link to nothing, back into a
// folder that holds it, or to a folder another link led to fails the copy.
// The files that make a world (holdsWorld) come last, so that a copy cut
// short is no world; new files keep their originals' times. Goes on past a
// failure, then returns false: `error` receives the first reason, naming the
// entry, and `full` whether a file failed for want of space.
bool copyDirectory(const QString& source, const QString& destination, QString* error = nullptr,
                   bool* full = nullptr);

// Whether every folder and file below `source` (links as what they lead to)
// stands at its place below `destination` as a folder or file that is no
// link, each file with its size. Logs each miss by the entry's name; `why`
// receives the first, for the user.
bool verifyDirectoryCopy(const QString& source, const QString& destination, QString* why = nullptr);

// What `folder` holds, for changedSince(): sorted lines "d <path>",
// "l <path> -> <target>" and "f <path>\t<size> <mtime in ns>", with
// " <SHA-256>" after a time too recent to tell a rewrite by. A link is listed,
// then what it leads to below its name unless that holds the link. A save's
// ".<name>.part-<x>" and ".<name>.VXLlock" files are left out. For a save
// file (a console's): it and its companions "<save>.<x>", by their names.
QStringList folderState(const QString& folder);

// The paths (sorted; names for a save file) whose lines differ between
// `before`, a folderState() of `folder`, and what `folder` holds now.
QStringList changedSince(const QStringList& before, const QString& folder);

// `before`, a folderState() of `folder`, with the lines of the files
// `written` (paths as the state gives them) as they stand now: a file
// something else wrote since that the save left alone stays a change.
QStringList withWritten(const QStringList& before, const QString& folder, const QSet<QString>& written);

// The page's text for a save that met its world changed (`changed` from
// changedSince()) and kept what it wrote at `keptAt`: a whole world with
// `wholeWorld`, else the files an in-place save wrote.
QString changedSinceText(const QString& world, const QStringList& changed, const QString& keptAt, bool wholeWorld);

// Gives `copy` and every entry below it the mode of its counterpart below
// `world`, where it has one.
void copyModes(const QString& world, const QString& copy);

// Whether `path` is a folder itself, not a link to one.
bool folderAt(const QString& path);

// Whether `folder` holds a world: a level.dat, or a console save's
// PARAM.SFO with its GAMEDATA (a database alone is none). worldFiles() names
// the files that make one, in the order a removal takes them.
bool holdsWorld(const QString& folder);
QStringList worldFiles();
