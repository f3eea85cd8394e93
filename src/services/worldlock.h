#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A lock on one world (a folder or an archive file) shared by every instance
// of the program on this machine: a save holds it while it writes, and the
// tidying of what earlier saves left takes it before it removes anything, so
// that one instance never removes what another is writing. The lock lives in
// a file of the system's temporary folder, named after the world's absolute
// path; a lock whose process is gone (killed) counts as free.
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

    // The lock file of `world`.
    static QString lockPath(const QString& world);

private:
    QString m_key;
    bool m_held = false;
};
