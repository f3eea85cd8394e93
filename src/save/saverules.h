#pragma once

// The rules every save of a world follows, and where each is kept. Read this
// first; each header named here says the rest of its part.
//
// What a save may do to the user's files
//   1. Nothing of the user's is written before the new contents are whole on
//      the disk beside it (file synced, folder synced): a file through a
//      hidden ".<name>.part-<id>" file renamed over it (wholefile.h), files
//      that change together through one stage renamed in under a journal
//      (stagedwrites.h), a world saved through a copy by swapping a
//      verified copy in (worldcopyworker.h, replacefolder.h).
//   2. Nothing is deleted before what replaces it has arrived; an old world
//      is removed only after the new one stands under its name.
//   3. A world saved through a copy whose old copy could not be removed
//      afterwards (a read-only folder in it) is refused before anything is
//      written.
//
// How the program knows its own things
//   4. Everything a save makes beside or inside a world (temporary files
//      and folders, second names, copies, old worlds being removed) is
//      recorded in the world's one journal ".<world>.VXLjournal" before it
//      is made, by its path and an identity the program wrote itself, never
//      by an inode number: a file by its bytes, a copy by the random id in
//      its file ".VXLcopy", another folder by the random id in its hidden
//      name (savejournal.h). Only recorded things are removed, and only
//      while they are still what was made; the one thing removed by its
//      name is the journal's entry of a copy that is gone. A file written
//      whole into a world outside a stage (a region file changed in place,
//      a plain file of a world) records its hidden ".<name>.part-<hex>" in
//      the world's journal before it is made (wholefile.h, partrecord.h,
//      SaveJournal::partRecord()). A file written whole by one rename
//      outside any world (settings, caches, an extension's files, an
//      archive unpacked into the workspace) is not recorded: a cut between
//      its write and its rename leaves its hidden ".<name>.part-<hex>"
//      beside it, which nothing removes for its name.
//      An archive packed over a world's archive is recorded in the
//      archive's own journal.
//   4a. The journal is the only record, and the world's lock (worldlock.h)
//      tells whether it is live: a journal whose world's lock can be taken
//      belongs to no running save. An index in the user's data folder
//      names every journal, so that the tidy at start finds those of worlds
//      nobody opens again.
//   5. A copy of a world carries its id from its first moment; once
//      verified, the world's journal lists it (its id and listing) before it
//      takes its "<world>_VXLbackup<n>" name (copymark.h).
//   6. A save that renames several things writes them in the world's one
//      journal ".<world>.VXLjournal", synced, before the first rename: files
//      renamed in place (by their bytes), the parts a world's links lead to
//      (savejournal.h, linkedparts.h).
//
// How a save cut short ends (saveleftovers.h, at the next open or save of
// the world, and at start for worlds nobody opens again)
//   7. It is finished, or put back with what it made kept in one named
//      place: a "<world>_VXLunsaved" folder for the files of an in-place
//      save, or the copy it made, offered as the save that did not finish.
//   8. A kept copy is always a whole world of its own: the parts its links
//      led to are moved into it, never left as links to the live world.
//   9. A copy that holds a world is never removed by the program; every
//      kept copy is named to the user, the newest unfinished one offered
//      first. What could not be removed keeps its record and is named.
//
// Locks: a save and a tidy hold the world's lock (worldlock.h) and refuse
// while the game holds its own. Threads: every save step, and every tidy,
// runs on the one save thread (savethread.h), never the window's.
//
// Platform limits: the one-step swap of two folders needs Linux's
// renameat2; elsewhere the world is moved aside and the copy renamed in
// (a cut between the two leaves the old world under a hidden name and the
// new one under its backup name, both named). Putting an in-place save back
// needs hard links; on a file system without them (exFAT) a rename that
// fails half way leaves the journal for the next open to finish.

#include "save/copymark.h"
#include "save/linkedparts.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "save/stagedwrites.h"
