#pragma once

#include <QString>
#include <QStringList>

// What saves leave beside a world when they are cut short, and how a later
// open or save of the world tidies it.
//
// Beside a world "<parent>/<name>" a save may leave:
//   <name>_VXLbackup, <name>_VXLbackup<n>   the verified new copy of a safe
//                                           replace (or, after the swap, the
//                                           old world); complete when its
//                                           completion mark says so; one
//                                           without a mark is of unknown
//                                           state and stays
//   .<name>_VXLbackup<n>.complete           that mark: the copy's listing
//   .<name>.old-<hex>                       the old world moved aside in one
//                                           rename: complete
//   .<name>.del-<hex>                       an old world being removed
//   .<name>.commit                          the journal of an in-place save
//                                           whose renames did not all end:
//                                           tidy() finishes them
//   .<name>.part-<x>                        a folder being copied or
//                                           unpacked, or an archive being
//                                           packed
// and inside a Java Edition world folder ".<file>.part-<x>" files of an
// in-place save that did not end.
//
// Nothing here is removed while the world itself is missing: then the
// leftovers may be all that is left of it. Thread-safe (no shared state but
// the set of worlds already told about).
namespace SaveLeftovers {

// Writes the completion mark of `folder` (a listing of its folders and files
// with their sizes) beside it and makes it durable; with `as`, the mark of
// the folder `as` that `folder` is about to be renamed to. False when it
// could not be written.
bool markComplete(const QString& folder, const QString& as = QString());
// Whether `folder` is a folder whose completion mark is present and still
// matches its folders, files and sizes.
bool isMarkedComplete(const QString& folder);
// Removes the completion mark of `folder`, if any.
void clearMark(const QString& folder);
// The path of the completion mark of `folder`.
QString markPath(const QString& folder);

// The journal of an in-place save of the world `world` that renames its
// written files in (StagedWrites): ".<name>.commit" beside it, one line
// "<temporary>\t<target>" per file, both relative to the world folder.
QString journalPath(const QString& world);
// Writes the journal and makes it durable. False when it could not.
bool writeJournal(const QString& journal, const QStringList& lines);

struct Found
{
    QStringList removed;  // incomplete leftovers, or copies identical to the world
    QStringList complete; // complete older copies that stay
    QStringList unknown;  // backup folders without a mark, which stay
    QStringList stuck;    // leftovers that could not be removed
    QStringList finished; // files an interrupted in-place save renamed in now
};

// Finishes an in-place save of `world` whose journal is there, then looks
// for the leftovers of earlier saves of `world` (a folder or an archive
// file) and removes those that are incomplete or identical to the
// world, when the world exists (an unmarked backup folder only when it is
// identical). With the world missing nothing is removed
// and the complete copies are listed.
Found tidy(const QString& world);

// The leftovers tidy() would judge complete, without removing anything.
QStringList completeCopies(const QString& world);

// tidy(), and the first time in this process that a world has complete
// older copies, one notification naming where they sit. Any thread.
Found tidyAndTell(const QString& world);

} // namespace SaveLeftovers
