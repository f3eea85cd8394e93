#pragma once

#include <QString>
#include <QStringList>

// The copies a save through a copy makes of a world, and how they are told
// apart from folders that are not the program's: each copy carries a random
// id in its file ".VXLcopy" from its first moment (newCopy), and once it is
// verified, the journal of its world (SaveJournal) lists it:
//   copy <name> <id> <unfinished|superseded> <digest of its listing>
// (the listing: its folders, files and sizes). A folder under a copy's name
// is that copy only while it holds the entry's id, and it is as the save
// left it only while it matches the listing. The entry is written for the
// backup name before the copy takes it, so that no folder is ever under
// that name unlisted; later entries are newer. The journal of a copy
// "<world>_VXLbackup<n>" is its world's.
// Thread-safe (no shared state); callers hold the world's lock.
namespace SaveLeftovers {

// Gives `folder` its id (the one it carries, else a fresh random one, in its
// file ".VXLcopy") and lists it in its world's journal (its id and the
// digest of its listing), both durable; with `as`, the entry of the folder
// `as` that `folder` is about to be renamed to.
// False when it could not be written.
bool markComplete(const QString& folder, const QString& as = QString());
// Makes the folder `folder` for a copy of `world`, with the random id it is
// known by (its file ".VXLcopy"), recorded as made in the world's journal
// before it exists. False when it could not be made (nothing is left);
// `why`, when given, then says why the journal could not be written.
bool newCopy(const QString& folder, const QString& world, QString* why = nullptr);
// Whether `folder` is a folder the journal lists, still with the folders,
// files and sizes listed.
bool isMarkedComplete(const QString& folder);
// The id `folder` carries as a copy of the program's (its file ".VXLcopy"),
// or an empty string.
QString copyId(const QString& folder);
// A fresh name "<world>_VXLbackup" (or "…1", "…2": the first free one,
// the journal's entries included) for a complete copy beside `world`.
QString freshBackupName(const QString& world);
// Drops the journal's entry of `folder`, if any.
void clearMark(const QString& folder);
// Removes the id file a copy carries (once the copy is the world itself).
void clearMarker(const QString& folder);
// Records the id file of `copy` under the name it takes when the copy takes
// the place of `world` (in the world's journal): a save cut short right after
// that leaves no file of the program's in the world past the next tidy.
void recordMarkerFor(const QString& copy, const QString& world);
// Marks the unfinished copies `copies` (Found::unfinished) as superseded by
// a later save that succeeded: they stay, no longer offered as the save
// that did not finish.
void supersede(const QStringList& copies);
// The copies the journal of `world` lists, newest first.
QStringList markedCopies(const QString& world);

// What a "<name>_VXLbackup<n>" folder is, by the id and listing its entry
// records.
enum class BackupState {
    Unfinished, // the new world of a save that did not take the world's place
    Kept,       // the program's copy, superseded or changed since, or the world
                // that stood before a copy took its place: the user's now
    Unknown     // nothing proves whose it is
};
BackupState backupState(const QString& copy);

} // namespace SaveLeftovers
