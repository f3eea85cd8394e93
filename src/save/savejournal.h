#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// The journal of a world (saverules.h tells what it is for):
// ".<name>.VXLjournal" in the folder that holds the world (a folder, or a
// save file whose companions "<save>.<x>" change with it). The line
// "VXLjournal 1", then one entry a line, its fields apart by tabs (a tab,
// line break or backslash in a field written "\t", "\n", "\\"); paths
// relative to folder(), never leaving it, but for what a save makes beside
// the parts a world's links lead to (".<name>.part-", ".old-", ".del-"
// names), which are absolute:
//   rename <from> <to> <before> <second> <staged>
//       a file renamed into the world in place (StagedWrites): what the
//       target held before (SaveLeftovers::targetState), the second name of
//       its old contents ("-" for none), what the new file holds (fileState)
//   links <staging> <copy> <id>, part <link> <target> <staged> <aside> <d|f>
//       a save through a copy of a world with links (LinkedParts)
//   copy <name> <id> <unfinished|superseded> <digest of its listing>
//       a verified copy beside the world (copymark.h)
//   made <path> <identity>
//       what a save is about to make, by fileState, copyIdentity or nameIdentity
// An entry is on the disk before what it names is made or renamed.
// Callers hold the world's lock.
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
// The entries of `world`'s journal in the order written; none without one.
QList<Entry> read(const QString& world);
// Writes `entries` as the whole journal, durably; with none, removes it.
// False when it could not (the journal on the disk is as before then).
bool write(const QString& world, const QList<Entry>& entries);
// For the user: the journal of `world` could not be written, and why.
QString writeFailure(const QString& world);
// For the user, when the journal of `world` is another user's that this one
// may not write (a world in a shared folder): whose, and why; else empty.
QString othersJournal(const QString& world);
// Appends `entry`, synced; drops the entries `which` accepts. False when the
// journal could not be written.
bool add(const QString& world, const Entry& entry);
bool drop(const QString& world, const std::function<bool(const Entry&)>& which);

// A path of an entry made absolute (empty when it would leave folder()),
// and `path` made relative to folder().
QString absolute(const QString& world, const QString& relative);
QString relative(const QString& world, const QString& path);

// Records `path`, a thing a save of `world` is about to make, as `identity`;
// drops it once it took its place or went. Calls from several threads (a
// prune's writes) take turns.
bool addMade(const QString& world, const QString& path, const QString& identity);
bool dropMade(const QString& world, const QString& path);
// The path a "made" entry records, absolute; empty for another entry, or
// where the journal may not name it (one known by its name alone, or outside
// the folder, has a hidden name).
QString madePath(const QString& world, const Entry& entry);
// The things the journal lists as made, absolute, with their identities.
QList<QPair<QString, QString>> made(const QString& world);

// Identities: what a file or `data` holds ("<size> <SHA-256 hex>", empty
// for a file that cannot be read), a copy by its id, a thing by the id in
// its hidden name; whether `path` is still what `identity` says was made.
QString fileState(const QString& path);
QString dataState(const QByteArray& data);
QString copyIdentity(const QString& id);
QString nameIdentity();
bool stillMade(const QString& path, const QString& identity);

// What lies beside `world` (absolute, by name) under a name `pattern`
// matches, "%1" in it standing for the world's name.
QStringList beside(const QString& world, const QString& pattern);

// The worlds whose journals the index in the user's data folder names, so
// that the tidy at start finds those of worlds nobody opens again: a journal
// is indexed before it first exists, and dropped with it.
QStringList indexedWorlds();

} // namespace SaveJournal
