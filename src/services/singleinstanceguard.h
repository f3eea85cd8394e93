#pragma once

#include <QString>

// Lets at most one process of this user hold a key at a time. The key is an
// advisory lock (flock) on a file named after it, in a folder only this
// user can write (lockFolder()); the system lets go of it when the process
// ends, however it ends. Users do not meet each other's keys, and a
// temporary folder that cannot be written is no obstacle while the user's
// runtime folder can be. Two processes meet only when they find the same
// folder, as the processes of one session do (the same XDG_RUNTIME_DIR, or
// without one the same temporary folder).
//
// A key that cannot be tried at all (no folder could be made, the system
// refused the lock file) is told apart from a key another process holds:
// problem() says why. Used from one thread.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // SHA-1 of the UTF-8 bytes of key followed by salt, as lower-case hex.
    static QString generateKeyHash(const QString& key, const QString& salt);

    // Another process holds the key. False while this guard holds it, and
    // when the key could not be tried (problem()).
    bool isAnotherRunning();
    // Takes the key; held until release() or destruction. False when another
    // process holds it or it could not be tried (then problem() says why).
    bool tryToRun();
    void release();
    // Why the last isAnotherRunning() or tryToRun() could not try the key,
    // for the user; empty when it could.
    QString problem() const { return m_problem; }

    // The folder of this user's keys, the first of these that can be used:
    // $XDG_RUNTIME_DIR (the user's own), "<temporary folder>/voxelry-<uid>"
    // and "<cache folder>/Voxelry/run", each a folder the user owns that no
    // one else may write (a folder made here has mode 0700). Empty when
    // none can, with why each could not in `problem`.
    static QString lockFolder(QString* problem = nullptr);

private:
    // Opens the key's lock file (fd); false with m_problem set when it cannot.
    bool openLockFile();

    const QString key;
    QString m_problem;
    int fd = -1;
    bool held = false;
};
