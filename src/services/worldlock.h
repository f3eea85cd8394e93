#pragma once

#include <QString>

#include <memory>
#include <vector>

// The lock of one world (a folder or a save file) that every instance of the
// program, of any user, meets, whatever path reaches the world. Taken before
// the first check of a save and held to its last step, across the swap that
// puts a new copy in the world's place: a save that holds it hands it down
// as a token (covers()) to what it calls, and nothing within one process
// takes the same lock twice (a second WorldLock of a held world is busy).
//
// What is locked (flock, exclusive, never waiting):
// - the lock file ".<name>.VXLlock" beside the world (lockFilePath()), in
//   the folder that holds it. That folder is not swapped, so the lock stays
//   when the world's folder is replaced; every path to the world (links,
//   other spellings, bind mounts) goes through the same folder entry. The
//   file is made readable by everyone, since a descriptor opened only for
//   reading takes the lock: another user who cannot write the folder still
//   meets it. Whoever lets the lock go last removes the file while still
//   holding it; one who opened it meanwhile sees the name lead elsewhere
//   once it has the lock and starts again, so one lock file stands at a
//   time. A lock file a killed instance left is removed by the next lock.
// - the world itself (its folder or file), where it exists; and before a
//   swap, the copy that takes its place (carryTo()). This is what an
//   instance meets that could neither make nor open the lock file (a
//   folder it may not write, without a lock file in it): such an instance
//   cannot swap anything in that folder, and what it writes in the world
//   it writes under the world's own lock.
// A world not made yet (a save to a new name) is locked through the
// nearest folder that exists, itself, and through its lock file only when
// one stands at its name (a save between the two renames of a swap where
// the system cannot exchange folders in one step): a lock file a save cut
// short left beside a name nobody opens again would stay. The copy that
// takes the name is locked before it does (carryTo()).
//
// Before it counts as held, and again right before a swap or a commit
// (checkGame()), the lock looks whether the game has the world open: the
// game holds a record lock (fcntl) on the world's "session.lock" (Java
// Edition) or "db/LOCK" (Bedrock Edition) while it plays it. That is asked
// of the file itself through an open descriptor (F_OFD_GETLK), so that it
// holds on every file system (the system's list of locks names some, such
// as btrfs subvolumes, by another device than the file's). A record lock of
// this process (its own open world database) is not the game; another
// instance of the program holding one is named as such.
//
// Platform limits: flock and record locks are advisory; a program that
// ignores them is not stopped. Over NFS, flock is a record lock (Linux
// 2.6.12 on), which still excludes other clients; over SMB/CIFS and in
// FUSE file systems it depends on the server and may lock only within one
// machine. Where the system has no F_OFD_GETLK (Linux before 3.15, other
// systems), F_GETLK is used: it cannot see this process's own record locks,
// so a descriptor opened on a game's lock file stays open for the life of
// the process (closing it would drop this process's own lock on that file).
// With F_OFD_GETLK a descriptor stays open only while this process holds a
// record lock on that file. A change the game makes between the last check
// and the swap is not seen.
//
// Not copyable. Any thread: a token's const methods may be called from
// several threads at once (a prune's writes); checkGame() and carryTo()
// by one thread at a time.
class WorldLock
{
public:
    // What is locked. Part: a part of a world that its link leads to
    // outside it (LinkedParts), locked itself only, with no lock file: one
    // that a save cut short left beside the user's files outside the world
    // would stay until that part is locked again. The world's own lock
    // covers the whole save; a part's keeps another world linked to the
    // same part out until the part is swapped.
    enum Scope { World, Part };

    // Tries to take the lock of `world`; held() says whether it is held.
    // Never waits.
    explicit WorldLock(const QString& world, Scope scope = World);
    ~WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

    bool held() const { return m_held; }
    // Another instance (or another lock in this process) holds the lock.
    bool busy() const { return m_busy; }
    // The game has the world open (its own lock is held).
    bool gameHolds() const { return m_game; }
    // Why the lock could not be taken (the world could not be opened, or
    // the system refused the lock); empty when held, busy or the game holds
    // the world.
    QString problem() const { return m_problem; }
    // For the user, when the lock is not held or the game was found holding
    // the world: "Another window is saving this world.", "The world is open
    // in the game …" or "The world could not be locked for saving: …".
    // Empty when it is held and the game was not seen.
    QString refusal() const;

    // Whether this lock is held and is the lock of `world` (any path to it):
    // a callee given it as a token takes no lock of its own then.
    bool covers(const QString& world) const;

    // Looks again whether the game (or another instance's open database)
    // holds the world: empty when not, else refusal(). For the moment right
    // before a swap or a commit. REQUIRES: held().
    QString checkGame() const;

    // The lock a callee of a save uses for `world`: `token` when it covers
    // the world (the caller holds it), else a lock of its own, kept in `own`.
    static const WorldLock* tokenOr(const QString& world, const WorldLock* token, std::unique_ptr<WorldLock>& own);

    // Also locks `copy`, a folder about to take the world's place, so that
    // the world's own lock stands on whatever is under its name after the
    // swap. False when the copy could not be locked.
    bool carryTo(const QString& copy) const;

    // The world's path with every link resolved and every name spelt as its
    // folder lists it (on a file system that matches names in any case):
    // the path itself when it exists, else its nearest existing folder's
    // followed by the rest.
    static QString canonicalPath(const QString& world);
    // The lock file of `world`: ".<name>.VXLlock" beside it, or beside its
    // first missing folder.
    static QString lockFilePath(const QString& world);

private:
    void release();
    // Locks the lock file; false with m_busy or m_problem set. Leaves
    // m_fileFd at -1 where the file can neither be made nor opened.
    bool lockFile();
    // Takes flock on `fd`, a descriptor of `path` (-1: the open failed,
    // errno says why); false with m_busy or m_problem set.
    bool lockWith(int fd, const QString& path);

    QString m_world;
    QString m_lockFile;
    QString m_problem;
    mutable QString m_gameLock;
    int m_fileFd = -1;
    int m_worldFd = -1;
    mutable std::vector<int> m_carried;
    bool m_held = false;
    bool m_busy = false;
    mutable bool m_game = false;
    mutable bool m_ownInstance = false; // the record lock is another instance's
};
