#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The one record of what the saves of a world do that is not done yet:
// ".<name>.VXLjournal" beside the world (a folder, or a save file whose
// companions "<save>.<x>" change with it), in the folder that holds it.
//
// A small text file: the line "VXLjournal 1", then one entry a line, its
// fields apart by tabs; paths relative to the folder that holds the
// journal (folder()), never leaving it, but for the targets of a world's
// links, which are absolute:
//   rename <from> <to> <before> <second> <staged>
//       a file renamed into the world in place (StagedWrites): what the
//       target held before (targetState), the second name of its old
//       contents ("-" for none) and what the new file holds (fileState)
//   links <staging> <copy> <id>, part <link> <target> <staged> <aside> <d|f>
//       a save through a copy of a world with links (LinkedParts)
// An entry is on the disk, whole (temporary name, synced, renamed, folder
// synced), before the thing it names is made or renamed; the journal goes
// once it names nothing. Liveness is the world's lock (WorldLock): the
// journal of a world whose lock can be taken belongs to no running save.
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

// The journal of `world`, and the folder its relative paths start from.
QString path(const QString& world);
QString folder(const QString& world);
// The entries of `world`'s journal, in the order written (none when there is
// none). Journals of earlier versions of the program beside the world
// (".<name>.commit", ".<name>.links") are read into it first, once.
QList<Entry> read(const QString& world);
// Writes `entries` as the whole journal, durably; with none, removes it.
// False when it could not (the journal on the disk is as before then).
bool write(const QString& world, const QList<Entry>& entries);
// Adds `entry` at the end; drops the entries `which` accepts. Both durable.
bool add(const QString& world, const Entry& entry);
bool drop(const QString& world, const std::function<bool(const Entry&)>& which);

// A path of an entry, absolute; empty when it would leave folder().
QString absolute(const QString& world, const QString& relative);
// `path` relative to folder(world).
QString relative(const QString& world, const QString& path);

// The worlds whose journals the index names; a tidy of one whose journal
// is gone drops it from the index (write() with no entries).
QStringList indexedWorlds();

} // namespace SaveJournal
