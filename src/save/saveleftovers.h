#pragma once

#include "save/copymark.h"

#include <QString>
#include <QStringList>

class WorldLock;

// Ends what saves of a world cut short left (saverules.h, 6 to 8), at a later
// open or save of it and at start for worlds nobody opens again: only what
// its journal lists as made (or a copy carrying its id beside the world) is
// removed, while still as made and not listed complete; the rest stays and
// is named. Nothing is done while another instance or the game holds the
// world (WorldLock), or while its journal is another user's. Thread-safe.
namespace SaveLeftovers {

// What `path` holds, to tell later whether something else wrote it: a file's
// SaveJournal::fileState, "-" for nothing, "other" for a folder or a link.
QString targetState(const QString& path);

struct Found
{
    QStringList removed;    // made by the program, recorded, and removed
    QStringList stuck;      // made and recorded, but could not be removed: stays recorded
    QStringList complete;   // worlds that stay (older, superseded, changed since, or copies that hold a world)
    QStringList unfinished; // complete copies of saves that did not take the world's place, newest first
    QStringList unknown;    // copies nothing proves the program's, which stay
    QStringList finished;   // files an in-place save cut short renamed in now
    // An in-place save not finished (its journal set aside, or for these):
    // what it renamed in is put back through second names, all it wrote kept.
    QStringList changed; // targets written since by something else, relative to the world
    QStringList lost;    // targets whose new contents are gone
    QStringList leftNew; // renamed in without a second name: they keep what it wrote
    QString keptAside;   // the folder that holds all it wrote
    QStringList notFinished; // what could not be renamed or kept aside, and the system's reason: the journal stays
    QString heldOpen;  // the game (or another window) holds the world: what a page that opens it may do meanwhile
    bool busy = false; // another instance holds the world: nothing was done
    QString refusal;   // why nothing was done: the lock's refusal, or another user's journal
};

// Ends what saves of `world` (a folder or a save file) cut short left and
// sorts what lies beside it into Found: an in-place save is finished when
// every target is as its journal recorded (never with the world missing),
// else its files are kept aside. `token`: the world's lock when the caller
// holds it (WorldLock::tokenOr). Not for the GUI thread.
Found tidy(const QString& world, const WorldLock* token = nullptr);

// A fresh name "<world>_VXLunsaved" (or "…1", "…2") for what a save keeps aside.
QString unsavedFolder(const QString& world);

// Ends the unfinished in-place save of `world` as when the world changed
// since, so that a new save can go on. The caller holds the world's lock.
Found setJournalAside(const QString& world);

// Found::unfinished without removing anything, for supersede() after a save.
QStringList unfinishedCopies(const QString& world);

// For the page: what the world is and where the files are after an in-place
// save ended unfinished (Found::changed, lost, or a journal set aside).
QString unfinishedEnding(const Found& found);

// tidy(), and banners for what it did or found; the copies that stay only the
// first time in this process for a world, the unfinished ones only with
// `tellUnfinished` (a caller that offers one names it itself). Any thread.
Found tidyAndTell(const QString& world, bool tellUnfinished = true, const WorldLock* token = nullptr);
// The banner that names unfinished copies that stay.
void tellUnfinishedKept(const QStringList& copies);

// At start: tidy() of every world the journal index names, and a banner for
// the copies that hold a world; a world held elsewhere waits for a later tidy.
// Returns what was removed. Not on the window's thread.
QStringList tidyRecorded();

// Puts `copy`, an unfinished copy, in the place of `world`; the world as it
// stood takes the copy's name (or the next free backup name where the system
// cannot swap in one step), without a mark. Empty, or why not (nothing changed).
QString takeUnfinished(const QString& world, const QString& copy);

} // namespace SaveLeftovers
