#pragma once

#include "save/copymark.h"

#include <QString>
#include <QStringList>

#include <functional>

class WorldLock;

// What saves leave beside a world when they are cut short, and how a later
// open or save of the world tidies it.
//
// What is removed is only what the world's journal lists as made
// (SaveJournal): its temporary files and folders, the second names of files
// being replaced and old worlds being removed, while each is still what the
// program made, never a folder that holds a world and never a name for its
// shape. The journal of an in-place save is finished or kept aside. Every
// other copy stays until the user removes it, and is named:
//
// Beside a world "<parent>/<name>" a save may leave:
// - <name>_VXLbackup<n> (n empty, 1, 2...): the verified new copy of a save
//   through a copy that did not take the world's place, holding the id its
//   journal entry records (".VXLcopy"): offered as the save that did not
//   finish until a later save supersedes it or it changes; or, after a swap,
//   the world as it stood before: kept.
// - .<name>.old-<hex>, .<name>.del-<hex>: the old world moved aside or being
//   removed: kept while it holds a world.
// - .<name>.VXLjournal: the journal of a save that did not end (SaveJournal);
//   tidy() finishes its renames unless the world changed since, and puts
//   linked parts back.
// - <name>_VXLunsaved<n>: the files of such a save, kept aside because the
//   world changed after it, or the saved world of a save through a copy that
//   found the world changed since it was opened: left for the user.
// - .<name>.part-<hex>: a copy being made that holds a world (its world
//   files are copied last): kept, as the journal lists it.
// Older write paths left names the program cannot tell from the user's own,
// listed and never removed: beside a PlayStation 3 save folder "<name>.new"
// (the new copy, of unknown state) and "<name>.old<n>" (the old save moved
// aside, complete).
//
// Nothing at all is done while another instance or the game holds the
// world (WorldLock). Thread-safe (no shared state but the set of worlds
// already told about).
namespace SaveLeftovers {

// What a target is before a save changes it, to tell later whether something
// else wrote it since: what it holds for a file (SaveJournal::fileState),
// "-" when there is nothing.
QString targetState(const QString& path);

struct Found
{
    QStringList removed;    // what the program made and recorded, removed
    QStringList stuck;      // what the program made and recorded that could not be removed: stays recorded
    QStringList complete;   // worlds that stay (older, superseded, changed since, or copies that hold a world)
    QStringList unfinished; // complete new copies of saves that did not take the world's place, newest first
    QStringList unknown;    // copies nothing proves the program's, which stay
    QStringList finished;   // files an interrupted in-place save renamed in now
    // An interrupted in-place save that is not finished, since its targets
    // changed after it (changed, relative to the world), what it wrote for
    // some files is gone (lost) or its journal was set aside: the files it
    // had renamed in were put back through their second names, but for
    // leftNew (no second name), and every file it wrote, renamed in or
    // still waiting, is in keptAside.
    QStringList changed;
    QString keptAside;
    QStringList lost;
    QStringList leftNew;
    // Why an interrupted in-place save could not be finished now (a rename
    // that failed, with the file and the system's reason): its journal stays.
    QStringList notFinished;
    bool busy = false; // another instance holds the world: nothing was done
    QString refusal;   // why nothing was done: the lock's refusal (WorldLock)
};

// Finishes an in-place save of `world` whose journal is there (when every
// target it names is as the journal recorded it; otherwise its files go to
// a "<name>_VXLunsaved" folder beside the world, at their relative paths),
// then looks for the leftovers of earlier saves of `world` (a folder or an
// archive file) and removes those the program made and no longer needs, as
// told above. With the world missing only temporary files and folders are
// removed and the complete copies are listed. Does nothing while the
// world's lock is not to be had (refusal says why). Compares files byte by
// byte: not for the GUI thread. `token`: the world's lock when the caller
// holds it (WorldLock::tokenOr).
Found tidy(const QString& world, const WorldLock* token = nullptr);

// A fresh name "<world>_VXLunsaved" (or "…1", "…2") beside `world` for what
// a save kept aside rather than over a world that changed since.
QString unsavedFolder(const QString& world);

// Ends the unfinished in-place save whose journal is beside `world` as when
// the world changed since: the files it renamed in are put back, and every
// file it wrote goes into keptAside; the journal is removed; for a save that must go on
// while that one cannot be finished. The caller holds the world's lock.
Found setJournalAside(const QString& world);

// Makes the renames of a journal being finished fail with EBUSY where
// `hook(target)` returns false, for tests; {} resets it. Set it while no
// tidy runs.
void setFinishRenameHookForTesting(const std::function<bool(const QString&)>& hook);

// The complete new copies of earlier saves of `world` that did not take its
// place (tidy() lists them as unfinished, as here newest first), without
// removing anything; for a later save that succeeded to supersede().
QStringList unfinishedCopies(const QString& world);

// What the world is and where the files are after an in-place save ended
// unfinished (Found::changed, lost, or a journal set aside), for the page.
QString unfinishedEnding(const Found& found);

// tidy(), and a banner for what it did or found: a save finished, a save's
// files kept aside, leftovers removed, and (the first time in this process
// for a world) complete copies that stay; the unfinished ones only with
// `tellUnfinished` (a caller that offers to take one names it itself, and a
// banner would outlive the copy's name). Any thread.
Found tidyAndTell(const QString& world, bool tellUnfinished = true, const WorldLock* token = nullptr);
// The banner that names unfinished copies that stay (Found::unfinished).
void tellUnfinishedKept(const QStringList& copies);

// At start: tidy() of every world whose journal the index names, also
// worlds nobody opens again (a save to a new name), and names the copies
// that hold a world, which stay; a world another instance or the game holds
// stays for a later tidy. Returns what was removed. Any thread; it reads and removes whole
// folders, so never the window's.
QStringList tidyRecorded();

// Puts `copy`, a complete copy that tidy() found unfinished, in the place of
// `world`; the world as it stood takes the copy's name (where the system
// cannot swap the two in one step, the next free backup name), without a
// mark, and stays. Returns an empty string, or
// why it could not (then nothing changed).
QString takeUnfinished(const QString& world, const QString& copy);

} // namespace SaveLeftovers
