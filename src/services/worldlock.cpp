#include "services/worldlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex& parkedMutex()
{
    static QMutex mutex;
    return mutex;
}

// Descriptors of the game's lock files that this process must not close
// (see gameLockHeld), by device and inode.
QHash<QString, int>& parkedDescriptors()
{
    static QHash<QString, int> fds;
    return fds;
}

QString keyOf(const struct stat& st)
{
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

bool sameFile(int fd, const QString& path)
{
    struct stat mine;
    struct stat there;
    return ::fstat(fd, &mine) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0
           && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Who holds a record lock (fcntl, either kind) on the file `path`: nobody
// (0), this process (its pid), another process (its pid, or -1 for an
// open file description's lock, which names no process). Asked through a
// descriptor of the file itself. Closing a descriptor drops every record
// lock this process holds on the file, so one is kept open while this
// process holds such a lock (or always, where only F_GETLK can ask).
long recordLockHolder(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const QString key = keyOf(st);
    QMutexLocker parked(&parkedMutex());
    int fd = parkedDescriptors().value(key, -1);
    if (fd < 0)
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct flock query {};
    const auto ask = [fd, &query](int command) {
        query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        return ::fcntl(fd, command, &query) == 0;
    };
    bool openFileLocks = false;
#if defined(F_OFD_GETLK)
    openFileLocks = ask(F_OFD_GETLK);
#endif
    if (!openFileLocks && !ask(F_GETLK))
        query.l_type = F_UNLCK;
    const long self = long(::getpid());
    const long holder = query.l_type == F_UNLCK ? 0 : (query.l_pid == 0 ? -1 : long(query.l_pid));
    if (!openFileLocks || holder == self) {
        parkedDescriptors().insert(key, fd);
    } else {
        parkedDescriptors().remove(key);
        ::close(fd);
    }
    return holder;
}

// The game's lock file of the world folder `world` that a process other
// than this one holds a record lock on, with that process in `holder`;
// empty when none (or `world` is no folder).
QString heldGameLock(const QString& world, long& holder)
{
    if (!QFileInfo(world).isDir())
        return QString();
    for (const char* name : {"session.lock", "db/LOCK"}) {
        const QString file = world + QLatin1Char('/') + QLatin1String(name);
        holder = recordLockHolder(file);
        if (holder != 0 && holder != long(::getpid()))
            return file;
    }
    return QString();
}

// Whether the process `pid` runs this program's executable.
bool isThisProgram(long pid)
{
    if (pid <= 0)
        return false;
    const QString mine = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !mine.isEmpty() && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == mine;
}

QString whyLockFailed()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// The nearest folder that exists above (or at) `canonical`.
QString nearestExisting(const QString& canonical)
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
    const QString path = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    // The nearest part of the path that exists carries the links.
    const QString there = nearestExisting(path);
    const QString canonical = QFileInfo(there).canonicalFilePath();
    if (canonical.isEmpty())
        return path;
    return QDir::cleanPath(storedSpelling(canonical) + QLatin1Char('/') + path.mid(there.size()));
}

QString WorldLock::lockFilePath(const QString& world)
{
    const QString canonical = canonicalPath(world);
    const QString there = nearestExisting(canonical);
    // The world itself, or its first missing folder.
    const QString locked =
        there == canonical ? canonical : canonical.left(canonical.indexOf(QLatin1Char('/'), there.size() + 1));
    const int slash = locked.lastIndexOf(QLatin1Char('/'));
    return locked.left(qMax(slash, 0)) + QStringLiteral("/.") + locked.mid(slash + 1) + QStringLiteral(".VXLlock");
}

bool WorldLock::lockWith(int fd, const QString& path)
{
    if (fd < 0) {
        m_problem = QStringLiteral("\"%1\" could not be opened (%2)")
                        .arg(QDir::toNativeSeparators(path), whyLockFailed());
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        m_busy = true;
    else
        m_problem = QStringLiteral("the system refused a lock on \"%1\" (%2)")
                        .arg(QDir::toNativeSeparators(path), whyLockFailed());
    return false;
}

bool WorldLock::lockFile()
{
    const QByteArray path = QFile::encodeName(m_lockFile);
    // A lock file removed or replaced between its open and its lock is not
    // the lock any more: taken again through the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            // Whatever the umask, other users open it to lock it.
            ::fchmod(fd, 0644);
        } else if (errno == EEXIST) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT)
                continue; // removed by the lock's last holder meanwhile
        }
        if (fd < 0) {
            // A folder this user may not write, without a lock file in it:
            // the world's own lock stands alone.
            if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT)
                return true;
            return lockWith(fd, m_lockFile);
        }
        if (!lockWith(fd, m_lockFile)) {
            ::close(fd);
            return false;
        }
        if (sameFile(fd, m_lockFile)) {
            m_fileFd = fd;
            return true;
        }
        ::close(fd);
    }
    m_busy = true;
    return false;
}

WorldLock::WorldLock(const QString& world, Scope scope)
    : m_world(canonicalPath(world)), m_lockFile(scope == World ? lockFilePath(m_world) : QString())
{
    const bool exists = QFileInfo::exists(m_world);
    // A lock file at a missing world's name is a save's between its two
    // renames (or one a killed save left, taken and removed here).
    if (scope == World && (exists || QFileInfo::exists(m_lockFile)) && !lockFile())
        return;
    // The nearest folder stands for a world not made yet.
    const QString target = exists ? m_world : nearestExisting(m_world);
    m_worldFd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!lockWith(m_worldFd, target)) {
        release();
        return;
    }
    // Swapped between the open and the lock: what stands there now is held
    // by the one who swapped it. A world that was made meanwhile is another
    // save's.
    if (!sameFile(m_worldFd, target) || (!exists && QFileInfo::exists(m_world))) {
        m_busy = true;
        release();
        return;
    }
    m_held = true;
    if (exists && !checkGame().isEmpty())
        release();
}

WorldLock::~WorldLock()
{
    release();
}

void WorldLock::release()
{
    m_held = false;
    for (const int fd : m_carried)
        ::close(fd);
    m_carried.clear();
    if (m_worldFd >= 0)
        ::close(m_worldFd);
    m_worldFd = -1;
    if (m_fileFd >= 0) {
        // Removed while still held, when it is still the lock file and
        // holds nothing (a file of the user's under the name stays).
        struct stat st;
        if (sameFile(m_fileFd, m_lockFile) && ::fstat(m_fileFd, &st) == 0 && st.st_size == 0)
            ::unlink(QFile::encodeName(m_lockFile).constData());
        ::close(m_fileFd);
    }
    m_fileFd = -1;
}

bool WorldLock::covers(const QString& world) const
{
    return m_held && canonicalPath(world) == m_world;
}

QString WorldLock::checkGame() const
{
    long holder = 0;
    m_gameLock = heldGameLock(m_world, holder);
    m_game = !m_gameLock.isEmpty();
    m_ownInstance = m_game && isThisProgram(holder);
    return refusal();
}

const WorldLock* WorldLock::tokenOr(const QString& world, const WorldLock* token, std::unique_ptr<WorldLock>& own)
{
    if (token && token->covers(world))
        return token;
    own = std::make_unique<WorldLock>(world);
    return own.get();
}

bool WorldLock::carryTo(const QString& copy) const
{
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_carried.push_back(fd);
    return true;
}

QString WorldLock::refusal() const
{
    if (m_game && m_ownInstance)
        return QStringLiteral("The world is open in another window of this program (it holds \"%1\"). Close it "
                              "there, then try again.")
            .arg(QDir::toNativeSeparators(m_gameLock));
    if (m_game)
        return QStringLiteral("The world is open in the game (it holds \"%1\"). Leave the world in the game, then "
                              "try again.")
            .arg(QDir::toNativeSeparators(m_gameLock));
    if (m_held)
        return QString();
    if (m_busy)
        return QStringLiteral("Another window is saving this world.");
    return QStringLiteral("The world could not be locked for saving: %1.").arg(m_problem);
}
