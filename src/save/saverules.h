#pragma once

// The rules every save of a world follows, told once; each header named
// here gives the contract of its part. A tidy keeps them as a save does.
//
// What a save may do to the user's files
//   1. It holds the world's lock (worldlock.h) from its first check to its
//      last step, across the swap, and refuses while the game holds its own
//      (looked at again right before a swap or a commit).
//   2. The new contents are whole on the disk beside what they replace
//      (file and folder synced) before anything of the user's is written:
//      a file through ".<name>.part-<hex>" (wholefile.h), files that change
//      together through one stage (stagedwrites.h), a world through a
//      verified copy swapped in (copyswap.h, replacefolder.h), its
//      linked parts staged beside them (linkedparts.h). Nothing is deleted
//      before what replaces it stands under its name. A world whose old copy
//      could not be removed (a read-only folder in it) is refused first.
//   3. Right before it writes, a save compares what it replaces with the
//      state taken at the open or the last save; when something else wrote
//      the world since, it writes nothing over it and keeps its own files
//      in a "<world>_VXLunsaved<n>" folder beside it.
//
// How the program knows its own things
//   4. The world's one journal (savejournal.h) records, before it is made,
//      everything a save makes beside or inside the world (wholefile.h for
//      files written whole into it) by its path and an identity the program
//      wrote itself, never an inode number; and the renames of a save,
//      synced before the first. A record that could not be written stops
//      the save before its thing is made; a record goes only once its thing
//      went. Only recorded things are removed (and the entry of a copy that
//      is gone), only while they are still what was made, and one recorded
//      by its name alone only under a hidden name of the program's. A file
//      written whole outside any world (settings, caches) is not recorded:
//      a cut leaves its ".<name>.part-<hex>", removed by no name.
//   4a. The journal is the only record, and the world's lock (worldlock.h)
//      tells whether it is live: a journal whose world's lock can be taken
//      belongs to no running save. An index names every journal, for the
//      tidy at start (savejournal.h). Another user's journal that this user
//      may not write stops this user's saves and tidies, and is named.
//   5. A copy of a world carries its id from its first moment; once
//      verified, the journal lists it before it takes its backup name
//      (copymark.h).
//
// What may lie beside a world "<name>", in the folder that holds it
//   .<name>.VXLlock           its lock file
//   .<name>.VXLjournal        its journal (".VXLjournal.new" while written)
//   .<name>.part-<hex>        a file or a copy being made
//   .<name>.old-<hex>, .del-  the old world moved aside, or being removed
//   <name>_VXLbackup<n>       a verified copy that did not take the world's
//                             place, or the world as it stood before a swap
//   <name>_VXLunsaved<n>      what a save kept rather than write over a world
//                             changed since
// and inside a copy its id, ".VXLcopy".
//
// How a save cut short ends (saveleftovers.h)
//   6. It is finished, or put back with what it made kept in one named
//      place: a "<world>_VXLunsaved" folder for the files of an in-place
//      save, or the copy it made, offered as the save that did not finish.
//   7. A kept copy is always a whole world of its own: the parts its links
//      led to are moved into it, never left as links to the live world; so
//      are the old parts into the world as it stood before a swap.
//   8. A copy is complete only while the journal's verified listing of it
//      says so, and then never removed by the program; a copy that is not,
//      recorded or carrying its id beside the world, is removed and named
//      so. The world as it stood before a swap stays while it holds a world.
//      Every kept folder is named to the user once, the newest unfinished
//      copy first. What could not be removed keeps its record and is named.
//   9. Every save step, and every tidy, runs on the save thread of its
//      world (savethread.h), never the window's.
//
// Platform limits: the one-step swap of two folders needs Linux's
// renameat2 on a file system that offers it (exFAT through FUSE refuses it);
// elsewhere the world is moved aside and the copy renamed in (a cut between
// the two leaves the old world under a hidden name and the new one under its
// backup name, both named). Putting an in-place save back needs hard links,
// which exFAT lacks (stagedwrites.h). Over NFS folders cannot be locked
// (worldlock.h).
