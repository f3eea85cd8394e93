#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class PartRecord;

// The one record of what the saves of a world do that is not done yet:
// ".<name>.VXLjournal" beside the world (a folder, or a save file whose
// companions "<save>.<x>" change with it), in the folder that holds it.
//
// A small text file: the line "VXLjournal 1", then one entry a line, its
// fields apart by tabs (a tab, line break or backslash in a field written
// as "\t", "\n", "\\"); paths relative to the folder that holds the
// journal (folder()), never leaving it, but for the targets of a world's
// links, which are absolute:
//   rename <from> <to> <before> <second> <staged>
//       a file renamed into the world in place (StagedWrites): what the
//       target held before (targetState), the second name of its old
//       contents ("-" for none) and what the new file holds (fileState)
//   links <staging> <copy> <id>, part <link> <target> <staged> <aside> <d|f>
//       a save through a copy of a world with links (LinkedParts)
//   copy <name> <id> <unfinished|superseded> <digest>
//       a complete copy beside the world (copymark.h)
//   made <path> <identity>
//       a thing a save makes that is not the user's (a temporary file or
//       folder, a second name, a copy being made, an old world being
//       removed), known by an identity the program wrote itself, never an
//       inode number: what a file holds (fileState), the id in a copy's
//       ".VXLcopy" (copyIdentity) or the random id in its hidden name
//       (nameIdentity). Only what a save makes beside a part a world's
//       link leads to (".<name>.part-<hex>", ".old-", ".del-") is named by
//       an absolute path.
// An entry is on the disk (the journal written whole as
// ".<name>.VXLjournal.new", synced, renamed, folder synced, or a line
// appended and synced) before the thing it names is made or renamed. The
// journal and that one temporary name are the program's by their names, as
// the lock file is. The journal goes once it names nothing; it stays while
// it lists copies kept beside the world. Liveness is the world's lock
// (WorldLock): the journal of a world whose lock can be taken belongs to no
// running save.
// Callers hold the world's lock.
//
// So that a journal beside a world nobody opens again is still found, an
// index in the user's data folder names every journal (one file per
// journal, made before the journal is first written, dropped when it goes).
namespace SaveJournal {

struct Entry
{
    QString kind;
    QStringList fields;
};

// `path` absolute and clean, the one form in which the save library names
// and compares a world, a copy or anything it made.
QString cleanPath(const QString& path);
// The journal of `world`, and the folder its relative paths start from.
QString path(const QString& world);
QString folder(const QString& world);
// The entries of `world`'s journal, in the order written (none when there is
// none).
QList<Entry> read(const QString& world);
// Writes `entries` as the whole journal, durably; with none, removes it.
// False when it could not (the journal on the disk is as before then).
bool write(const QString& world, const QList<Entry>& entries);
// Why the last write() on this thread failed, as the system said it.
QString writeError();
// For the user: the journal of `world` could not be written, and why
// (writeError()).
QString writeFailure(const QString& world);
// Adds `entry` at the end (appended and synced; a new journal is written
// whole); drops the entries `which` accepts. Both durable.
bool add(const QString& world, const Entry& entry);
bool drop(const QString& world, const std::function<bool(const Entry&)>& which);

// A path of an entry, absolute; empty when it would leave folder().
QString absolute(const QString& world, const QString& relative);
// `path` relative to folder(world).
QString relative(const QString& world, const QString& path);

// Records `path`, a thing a save of `world` is about to make, as `identity`;
// drops it once it took its place or went.
bool addMade(const QString& world, const QString& path, const QString& identity);
bool dropMade(const QString& world, const QString& path);
// The path a "made" entry records, absolute; empty when it is not one the
// journal may name.
QString madePath(const QString& world, const QString& recorded);
// The things the journal lists as made, absolute, with their identities.
QList<QPair<QString, QString>> made(const QString& world);

// The journal as the writer of whole files records its temporary files in a
// world: addMade() by nameIdentity() before the file is made, dropMade()
// after; failures said by writeFailure(). Calls from several threads (a
// prune's writes) take turns.
const PartRecord& partRecord();

// Identities: what a file holds ("<size> <SHA-256 hex>", empty when it
// cannot be read), the same for bytes, a copy by its id, a thing by the id
// in its hidden name.
QString fileState(const QString& path);
QString dataState(const QByteArray& data);
QString copyIdentity(const QString& id);
QString nameIdentity();
// Whether `path` is still what `identity` says was made.
bool stillMade(const QString& path, const QString& identity);

// The worlds whose journals the index names; a tidy of one whose journal
// is gone drops it from the index (write() with no entries).
QStringList indexedWorlds();

} // namespace SaveJournal
