#pragma once

#include <QString>

// A lock on one world (a folder or an archive file) shared by every instance
// of the program this user runs: a save holds it while it writes, and the
// tidying of what earlier saves left takes it before it removes anything, so
// that one instance never removes what another is writing. A lock that
// cannot be made says why (refusal()), never that another window saves.
//
// The lock is a file in a folder only its user writes: "voxelry-locks" in the
// user's runtime folder ($XDG_RUNTIME_DIR) when that folder is usable (the
// user's own, writable by nobody else), otherwise "voxelry-locks-<uid>" in
// the system's temporary folder, made with mode 0700 and refused when it
// belongs to another user or others may write in it. Each user of the
// machine thus has locks of their own. The file is named after the world's
// canonical path (links resolved, also those of its parent folders), so one
// world has one lock whatever path reaches it. A lock whose process is gone
// (killed) counts as free.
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
    bool busy() const { return !m_held && m_problem.isEmpty(); }
    // Why the lock could not be made (the folder or the file refused);
    // empty when it is held or busy.
    QString problem() const { return m_problem; }
    // For the user, when the lock is not held: "Another window is saving
    // this world." or "The world's lock could not be made: <problem>. Move
    // "<folder of locks>" away (Voxelry makes it anew) and try again."
    // Empty when it is held.
    QString refusal() const;
    // The folder of this user's locks, usable or not.
    static QString lockFolderPath();

    // The world's path with every link resolved: the path itself when it
    // exists, else its nearest existing folder's canonical path followed by
    // the rest.
    static QString canonicalPath(const QString& world);
    // The lock file of `world`; empty (with `problem` set) when the folder
    // of locks is not usable.
    static QString lockPath(const QString& world, QString* problem = nullptr);

private:
    QString m_key;
    QString m_problem;
    bool m_held = false;
};
