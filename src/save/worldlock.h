#pragma once

#include <QString>

#include <memory>
#include <vector>

// The lock of one world (a folder or a save file), met by every instance of
// the program of any user, whatever path reaches the world. A save holds it
// from its first check to its last step, handed down as a token (covers(),
// tokenOr()): taken twice, even in one process, it is busy.
//
// It locks (flock, exclusive, never waiting) the lock file ".<name>.VXLlock"
// beside the world, in a folder no swap replaces, opened for writing where
// this user may; the file is readable by all, so another user who cannot
// write the folder still meets it, and its last holder removes it. It also
// locks the world itself, and the copy about to take its place (carryTo()):
// that is what an instance meets that cannot open the lock file. A world not
// made yet is locked through its nearest existing folder, and through its
// lock file only when one stands there or the folder cannot be locked. A
// holder that is another user of this machine is named (refusal()).
//
// It is refused while the game holds a record lock (fcntl) on the world's
// "session.lock" (Java Edition) or "db/LOCK" (Bedrock Edition): asked of the
// file itself through an open descriptor, not of the system's list of locks
// (which names btrfs subvolumes by another device). This process's own
// record locks are not the game; another instance's are named as such.
//
// Platform limits: flock and record locks are advisory, and a change the
// game makes after the last check is not seen. Over NFS flock is a
// whole-file record lock, which excludes other clients but needs a
// descriptor open for writing: a folder is not locked there (the lock file
// stands alone), and another user's lock file, which this user may only
// read, cannot be locked, so the world cannot be saved until its last holder
// removed it. Over SMB/CIFS and FUSE flock may lock only within one machine
// (another machine's holder is not named). Closing a descriptor drops this
// process's own record locks on its file, which F_GETLK cannot see (Linux's
// F_OFD_GETLK can, from 3.15): a game lock file's descriptor stays open
// while this process may hold one, without F_OFD_GETLK for its whole life.
//
// A token's const methods may be called from several threads at once;
// checkGame() and carryTo() by one thread at a time.
class WorldLock
{
public:
    // Part: a part of a world that a link leads to outside it, locked
    // itself only, without a lock file.
    enum Scope { World, Part };

    // Tries to take the lock of `world`, never waiting.
    explicit WorldLock(const QString& world, Scope scope = World);
    ~WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

    bool held() const { return m_held; }
    // Another instance, or another lock in this process, holds it.
    bool busy() const { return m_busy; }
    bool gameHolds() const { return !m_gameFile.isEmpty(); }
    // Why the lock could not be taken when it is neither busy nor the game's.
    QString problem() const { return m_problem; }
    // For the user: why the lock is not held, or that the game was found
    // holding the world; empty when held and the game was not seen.
    QString refusal() const;
    // For a page that opens the world while the game (or another window)
    // holds it (only a save needs the world to itself, and is refused):
    // that nothing can be saved to it meanwhile. Empty when neither holds it.
    QString openedWhileHeldText() const;

    // Held, and the lock of `world` (any path to it).
    bool covers(const QString& world) const { return m_held && canonicalPath(world) == m_world; }
    // Looks again whether the game (or another instance's open database)
    // holds the world, right before a swap or a commit: empty when not,
    // else refusal(). REQUIRES: held().
    QString checkGame() const;
    // `token` when it covers `world`, else a new lock of `world` kept in `own`.
    static const WorldLock* tokenOr(const QString& world, const WorldLock* token, std::unique_ptr<WorldLock>& own);
    // Also locks `copy`, the folder about to take the world's place; false when it cannot.
    bool carryTo(const QString& copy) const;

    // `world` with every link resolved and every name spelt as its folder
    // lists it (names matched in any case); a missing tail is kept as given.
    static QString canonicalPath(const QString& world);
    // ".<name>.VXLlock" beside the world, or beside its first missing folder.
    static QString lockFilePath(const QString& world);

private:
    void release();
    // False with m_busy or m_problem set.
    bool lockFile();
    // flock on `fd`, a descriptor of `path` (-1 when its open failed): 0, or
    // the error with m_busy or m_problem set.
    int lockWith(int fd, const QString& path);

    QString m_world;
    QString m_lockFile;
    QString m_problem;
    QString m_holder; // another user holding it, by name
    mutable QString m_gameFile; // what the game (or another window) holds, as shown to the user
    mutable bool m_otherWindow = false;
    int m_fileFd = -1;
    mutable std::vector<int> m_locked; // the world's and the copies' (carryTo())
    bool m_held = false;
    bool m_busy = false;
};

// The name of the user `uid`, or its number where the system knows none.
// Thread-safe, unlike getpwuid().
QString userName(uint uid);
