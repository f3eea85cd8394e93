#include "services/worldlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Held
{
    int fd = -1;
    int count = 0;
};

QMutex& heldMutex()
{
    static QMutex mutex;
    return mutex;
}

// The locks this process holds, by the device and inode of what is locked.
QHash<QString, Held>& heldLocks()
{
    static QHash<QString, Held> locks;
    return locks;
}

QString whyLockFailed()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// What the lock of `world` is taken on: the world itself, or the nearest
// folder that exists above a world not made yet.
QString lockTarget(const QString& canonical)
{
    QString path = canonical;
    while (!QFileInfo::exists(path)) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QStringLiteral("/");
        path = path.left(slash);
    }
    return path;
}

// Whether a process other than this one holds a record lock (fcntl, either
// kind) on the file `path`. Read from the system's list of locks, so that
// no descriptor of the file is opened and closed here: closing one would
// drop this process's own record locks on it (a database it has open).
bool otherProcessLocks(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return false;
    char line[512];
    bool held = false;
    const long self = long(::getpid());
    while (!held && std::fgets(line, sizeof line, locks)) {
        char kind[16] = {};
        long pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long inode = 0;
        // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters carry
        // "->" after the number and are not holders.
        if (std::strstr(line, "->"))
            continue;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) != 5)
            continue;
        if (std::strcmp(kind, "POSIX") != 0 && std::strcmp(kind, "OFDLCK") != 0)
            continue;
        held = inode == (unsigned long)st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev)
               && pid != self;
    }
    std::fclose(locks);
    return held;
}

// The existing path `path` as its folders list its names. Where names are
// matched without regard to case (exFAT, FAT, a case-folding folder),
// "D World" reaches the world "d world", yet a file system in user space
// gives each spelling a file of its own, which flock() locks apart: the
// lock is taken through one spelling. A part that its folder does not list
// as it is spelt takes the one listed name that matches it in any case.
QString storedSpelling(const QString& path)
{
    QString done;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QStringList names = QDir(done.isEmpty() ? QStringLiteral("/") : done)
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString name = part;
        if (!names.contains(part)) {
            QStringList same;
            for (const QString& listed : names) {
                if (listed.compare(part, Qt::CaseInsensitive) == 0)
                    same.append(listed);
            }
            if (same.size() == 1)
                name = same.first();
        }
        done += QLatin1Char('/') + name;
    }
    return done.isEmpty() ? QStringLiteral("/") : done;
}

} // namespace

QString WorldLock::canonicalPath(const QString& world)
{
    QString path = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    QString rest;
    // The nearest part of the path that exists carries the links.
    while (true) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty()) {
            const QString stored = storedSpelling(canonical);
            return rest.isEmpty() ? stored : QDir::cleanPath(stored + QLatin1Char('/') + rest);
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(world).absoluteFilePath());
        rest = rest.isEmpty() ? path.mid(slash + 1) : path.mid(slash + 1) + QLatin1Char('/') + rest;
        path = path.left(slash);
    }
}

QString WorldLock::gameLockHeld(const QString& world)
{
    const QFileInfo info(world);
    if (!info.isDir())
        return QString();
    for (const char* name : {"session.lock", "db/LOCK"}) {
        const QString file = world + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(file).isFile() && otherProcessLocks(file))
            return file;
    }
    return QString();
}

WorldLock::WorldLock(const QString& world)
{
    const QString canonical = canonicalPath(world);
    const QString target = lockTarget(canonical);
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        m_problem = QStringLiteral("\"%1\" could not be opened (%2)")
                        .arg(QDir::toNativeSeparators(target), whyLockFailed());
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_problem = QStringLiteral("\"%1\" could not be read (%2)").arg(QDir::toNativeSeparators(target), whyLockFailed());
        ::close(fd);
        return;
    }
    m_key = QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    {
        QMutexLocker lock(&heldMutex());
        auto it = heldLocks().find(m_key);
        if (it != heldLocks().end()) {
            ++it->count;
            m_held = true;
            ::close(fd);
        } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            heldLocks().insert(m_key, Held {fd, 1});
            m_held = true;
        } else {
            if (errno == EWOULDBLOCK)
                m_busy = true;
            else
                m_problem = QStringLiteral("the system refused a lock on \"%1\" (%2)")
                                .arg(QDir::toNativeSeparators(target), whyLockFailed());
            ::close(fd);
            return;
        }
    }
    // Held by us; the game playing the world is checked each time, since it
    // may have started since an outer save took the lock.
    if (target == canonical) {
        m_gameLock = gameLockHeld(canonical);
        if (!m_gameLock.isEmpty()) {
            m_game = true;
            release();
        }
    }
}

WorldLock::~WorldLock()
{
    release();
}

void WorldLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    QMutexLocker lock(&heldMutex());
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end())
        return;
    if (--it->count == 0) {
        // Closing the only descriptor lets go of the lock.
        ::close(it->fd);
        heldLocks().erase(it);
    }
}

QString WorldLock::refusal() const
{
    if (m_held)
        return QString();
    if (m_game)
        return QStringLiteral("The world is open in the game (it holds \"%1\"). Leave the world in the game, then "
                              "try again.")
            .arg(QDir::toNativeSeparators(m_gameLock));
    if (m_busy)
        return QStringLiteral("Another window is saving this world.");
    return QStringLiteral("The world could not be locked for saving: %1.").arg(m_problem);
}
