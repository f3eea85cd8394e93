#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class WorldLock;

// Whole-file reads and writes. Nothing here throws; failures are an empty
// result or false.

// Everything in the file; empty when it cannot be opened.
QByteArray readWholeFile(const QString& path);
// Up to `size` bytes from `offset`; empty when the file cannot be opened.
QByteArray readFileRange(const QString& path, qint64 offset, quint32 size);

// The program's hidden names: a fresh ".<name>.<tag>-<12 hex digits>"
// beside `target`. What a cut save left is known by the world's journal,
// never by such a name.
QString hiddenPathFor(const QString& target, const char* tag);
// The "part" tag: what is being made whole before it is renamed in.
inline QString partPathFor(const QString& target)
{
    return hiddenPathFor(target, "part");
}

// The one writer of the program's whole files: `fill` writes the new file
// `name` for `target` (a fresh partPathFor when empty) through the
// descriptor or by the name, returning false with its reason when it could
// not. The file then gets the mode of the file it replaces (a new file the
// mode the process gives new files) and is synced. Returns the file, or ""
// with `why` (what the system or `fill` said; may be null) and nothing left.
using PartFill = std::function<bool(int fd, const QString& part, QString* why)>;
QString writePartFile(const QString& target, const PartFill& fill, QString* why, const QString& name);
QString writePartFile(const QString& target, const QByteArray& data, QString* why, const QString& name);
// Renames `part` over `target` in one step; when that fails `part` is
// removed and `why` says what the system said.
bool renamePartOver(const QString& part, const QString& target, QString* why);

// writePartFile then renamePartOver: a failed write leaves the old file
// as it was and nothing beside it. With `world` (the world `path` is in)
// the world's lock is held during the write (`token` when it covers the
// world), or the write fails. With `recorded` as well, the temporary file
// is recorded in the world's journal before it is made and dropped once it
// is gone; a record that cannot be written fails the write. Logs "ERROR-File could
// not be opened for writing! <path>" and the reason when nothing is made.
// Returns whether the new contents are in place.
bool writeWholeFile(const QString& path, const QByteArray& data, const QString& world = QString(),
                    const WorldLock* token = nullptr, bool recorded = false);

// The source's bytes through writeWholeFile. False, leaving the destination
// alone, when the source cannot be read.
bool copyFile(const QString& source, const QString& destination);

// Whether anything is at `path`, a dangling link included.
bool anythingAt(const QString& path);

// Makes the folder's list of names durable; with `wholeSystem`, everything on
// the file system that holds it (syncfs). False when the system refused.
bool syncFolder(const QString& folder, bool wholeSystem = false);
