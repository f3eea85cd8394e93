#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets at most one process on the machine hold a key at a time. The marker is
// a named 8-byte shared-memory segment; a named semaphore serialises the
// attach, create and detach steps between processes. Used from one thread.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString& key);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // SHA-1 of the UTF-8 bytes of key followed by salt, as lower-case hex.
    static QString generateKeyHash(const QString& key, const QString& salt);

    bool isAnotherRunning();
    // Takes the key; held until release() or destruction.
    bool tryToRun();
    void release();

private:
    const QString key;
    const QString memLockKey;
    const QString sharedmemKey;
    QSharedMemory sharedMem;
    QSystemSemaphore memLock;
};
