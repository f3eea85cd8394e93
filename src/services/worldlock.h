#pragma once

#include <QString>

// A lock on one world (a folder or a save file) that every instance of the
// program, of any user, meets: an advisory lock (flock) on the world itself,
// held while a save writes it and while the tidying of what earlier saves
// left looks at it. Being on the world's own folder or file, it is the same
// lock whatever path, spelling, link or mount reaches the world. A world
// that is not there yet (a save to a new name) is locked through the folder
// that will hold it. Where names match in any case, the lock is taken
// through the spelling the folder lists (canonicalPath()). A lock that cannot be taken says why (refusal()).
//
// Before it counts as held, the lock also checks that the game does not
// have the world open: the game holds a record lock (fcntl) on the world's
// "session.lock" (Java Edition) or "db/LOCK" (Bedrock Edition) while it
// plays it. Writing then would race the game; gameHolds() says so.
//
// Within one process the lock is counted: a save that holds it may tidy the
// same world. Not copyable; any thread.
class WorldLock
{
public:
    // Tries to take the lock of `world`; held() says whether it is held.
    // Never waits.
    explicit WorldLock(const QString& world);
    ~WorldLock();
    WorldLock(const WorldLock&) = delete;
    WorldLock& operator=(const WorldLock&) = delete;

    bool held() const { return m_held; }
    // Another instance holds the lock.
    bool busy() const { return m_busy; }
    // The game has the world open (its own lock is held).
    bool gameHolds() const { return m_game; }
    // Why the lock could not be taken (the world could not be opened, or
    // the system refused the lock); empty when held, busy or the game holds
    // the world.
    QString problem() const { return m_problem; }
    // For the user, when the lock is not held: "Another window is saving
    // this world.", "The world is open in the game: …" or "The world could
    // not be locked: <problem>." Empty when it is held.
    QString refusal() const;

    // The world's path with every link resolved and every name spelt as its
    // folder lists it (on a file system that matches names in any case):
    // the path itself when it exists, else its nearest existing folder's
    // followed by the rest.
    static QString canonicalPath(const QString& world);
    // The file of the game's own lock it holds while it plays `world`
    // (a folder), when that lock is held by another process now; else empty.
    static QString gameLockHeld(const QString& world);

private:
    void release();

    QString m_key;
    QString m_problem;
    QString m_gameLock;
    bool m_held = false;
    bool m_busy = false;
    bool m_game = false;
};
