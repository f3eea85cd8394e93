#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class PartRecord;
class WorldLock;

// Whole-file reads and writes. Paths are absolute or relative to the current
// folder. Nothing here throws; failures are reported by an empty result or
// false.

// Everything in the file; empty when it cannot be opened.
QByteArray readWholeFile(const QString& path);

// Up to `size` bytes from `offset`; empty when the file cannot be opened.
QByteArray readFileRange(const QString& path, qint64 offset, quint32 size);

// The one form of the program's hidden names beside `target`: a fresh
// ".<name>.<tag>-<12 hex digits>". What earlier saves left is tidied by the
// journal of the world they were made for (the save library), never by a
// name.
QString hiddenPathFor(const QString& target, const char* tag);
// hiddenPathFor(target, "part"): the program's temporary files and folders.
// Every file the program writes whole is first written under such a name
// and then renamed over its target; copies and archives being made take
// such names too.
QString partPathFor(const QString& target);

// The one writer of the program's whole files: a fresh temporary file for
// `target` (`name`, which a caller that records it chose with partPathFor,
// else a fresh partPathFor) that `fill` writes, through the open descriptor or by the name it
// is given, returning false with its reason when it could not; then it gets
// the mode of the file it will replace (a new file: the mode the process
// gives new files) and its bytes reach the disk. Returns the temporary file,
// or an empty string with `why` (what the system or `fill` said) when it
// could not; nothing is left then.
using PartFill = std::function<bool(int fd, const QString& part, QString* why)>;
QString writePartFile(const QString& target, const PartFill& fill, QString* why = nullptr,
                      const QString& name = QString());
// The same, holding `data`.
QString writePartFile(const QString& target, const QByteArray& data, QString* why = nullptr,
                      const QString& name = QString());
// Renames the temporary file `part` (writePartFile) over `target` in one
// step; when the rename fails it is removed,
// and `why` says what the system said. Returns whether it took its place.
bool renamePartOver(const QString& part, const QString& target, QString* why = nullptr);

// Writes through a temporary file of the form above in the destination's
// folder and a rename, so a failed write (full disk, no access) leaves the
// old file intact and nothing beside it. With `world` (the world folder or
// file that `path` belongs to) the world's lock (WorldLock) is held during
// the write (`token` when the caller holds it, WorldLock::tokenOr), and a
// lock that is not to be had fails the write. Logs
// "ERROR-File could not be opened for writing! <path>" when the file cannot
// be opened, with the reason. With `record` as well, the temporary file is
// recorded for `world` before it is made and its record dropped once it took
// its place or went, so that a crash between leaves nothing the world's tidy
// does not end; a record that cannot be written fails the write, naming the
// world's journal and the system's reason, and nothing is made. Every write
// into a world passes the save library's (SaveJournal::partRecord()).
// Returns whether the new contents are in place.
bool writeWholeFile(const QString& path, const QByteArray& data, const QString& world = QString(),
                    const WorldLock* token = nullptr, const PartRecord* record = nullptr);

// Copies through writeWholeFile; the destination is replaced only once the
// new copy is complete. False when the source cannot be read or the write
// fails. A missing or unreadable source leaves the destination alone.
bool copyFile(const QString& source, const QString& destination);

// Makes the folder `folder` (its list of names) durable. False when the
// system refused.
bool syncFolder(const QString& folder);
