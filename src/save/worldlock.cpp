#include "save/worldlock.h"

#include "save/killpoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Descriptors of game lock files, by device and inode, kept open while this
// process may hold a record lock on them: closing one would drop it.
QMutex parkedMutex;
QHash<QString, int> parkedDescriptors;

// `fd` is a descriptor of `path`.
bool lockExclusive(int fd, const QString& path)
{
    const int injected = killPoint("lock-take", path);
    errno = injected;
    return injected == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// The file system will not lock the descriptor (over NFS, one not open for writing).
bool folderLockRefused(int error)
{
    return error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP;
}

// The user of another process that holds an flock on `fd`'s file, as the
// system's list of locks names it; empty when none is found (or it is this
// user, or the holder is on another machine).
QString otherUserHolding(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return QString();
    QFile list(QStringLiteral("/proc/locks"));
    const QByteArray file = QStringLiteral("%1:%2:%3")
                                .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                                .arg(quint64(st.st_ino))
                                .toLatin1();
    // "<n>: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>"
    for (const QByteArray& line : list.open(QIODevice::ReadOnly) ? list.readAll().split('\n') : QList<QByteArray>()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        struct stat holder;
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != file
            || ::stat(("/proc/" + fields.at(4)).constData(), &holder) != 0 || holder.st_uid == ::geteuid())
            continue;
        return userName(holder.st_uid);
    }
    return QString();
}

bool sameFile(int fd, const QString& path)
{
    struct stat mine;
    struct stat there;
    return ::fstat(fd, &mine) == 0 && ::lstat(QFile::encodeName(path).constData(), &there) == 0
           && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Who holds a record lock (fcntl, either kind) on the file `path`: nobody
// (0), a process (its pid), or -1 for an open file description's lock.
long recordLockHolder(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const QString key = QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    QMutexLocker locker(&parkedMutex);
    int fd = parkedDescriptors.value(key, -1);
    if (fd < 0)
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    bool openFileLocks = false;
#if defined(F_OFD_GETLK)
    openFileLocks = ::fcntl(fd, F_OFD_GETLK, &query) == 0;
#endif
    if (!openFileLocks && ::fcntl(fd, F_GETLK, &query) != 0)
        query.l_type = F_UNLCK;
    const long holder = query.l_type == F_UNLCK ? 0 : (query.l_pid == 0 ? -1 : long(query.l_pid));
    if (!openFileLocks || holder == long(::getpid())) {
        parkedDescriptors.insert(key, fd);
    } else {
        parkedDescriptors.remove(key);
        ::close(fd);
    }
    return holder;
}

QString nearestExisting(const QString& canonical)
{
    QString path = canonical;
    while (!QFileInfo::exists(path))
        path = QFileInfo(path).path();
    return path;
}

// The existing path `path` as its folders list its names. Where names match
// in any case (exFAT, FAT, a case-folding folder), a file system in user
// space gives each spelling a file of its own, which flock() locks apart.
QString storedSpelling(const QString& path)
{
    QString done;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QStringList names = QDir(done + QLatin1Char('/'))
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QStringList same;
        for (const QString& listed : names) {
            if (listed.compare(part, Qt::CaseInsensitive) == 0)
                same.append(listed);
        }
        done += QLatin1Char('/') + (!names.contains(part) && same.size() == 1 ? same.first() : part);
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
    // The first missing folder, or the world itself where it exists.
    const QString locked = canonical.left(canonical.indexOf(QLatin1Char('/'), there.size() + 1));
    const int slash = locked.lastIndexOf(QLatin1Char('/'));
    return locked.left(qMax(slash, 0)) + QStringLiteral("/.") + locked.mid(slash + 1) + QStringLiteral(".VXLlock");
}

int WorldLock::lockWith(int fd, const QString& path)
{
    if (fd >= 0 && lockExclusive(fd, path))
        return 0;
    const int error = errno;
    if (fd >= 0 && error == EWOULDBLOCK) {
        m_busy = true;
        m_holder = otherUserHolding(fd);
    } else {
        m_problem = (fd < 0 ? QStringLiteral("\"%1\" could not be opened (%2)")
                            : QStringLiteral("the system refused a lock on \"%1\" (%2)"))
                        .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(strerror(error)));
    }
    return error;
}

bool WorldLock::lockFile()
{
    const QByteArray path = QFile::encodeName(m_lockFile);
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    // A lock file removed or replaced between its open and its lock is not
    // the lock any more: taken again through the name. One that stands is
    // opened without O_CREAT, which a sticky folder refuses for another
    // user's file where the system protects regular files.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644); // whatever the umask, other users open it to lock it
        } else if (errno == EEXIST) {
            fd = ::open(path.constData(), flags);
            if (fd < 0 && (errno == EACCES || errno == EROFS))
                fd = ::open(path.constData(), (flags & ~O_RDWR) | O_RDONLY);
            if (fd < 0 && errno == ENOENT)
                continue; // its last holder removed it meanwhile
        }
        // A folder this user may not write, without a lock file in it: the
        // world's own lock stands alone.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT))
            return true;
        const bool locked = lockWith(fd, m_lockFile) == 0;
        if (locked && sameFile(fd, m_lockFile)) {
            m_fileFd = fd;
            return true;
        }
        if (fd >= 0)
            ::close(fd);
        if (!locked)
            return false;
    }
    m_busy = true;
    return false;
}

WorldLock::WorldLock(const QString& world, Scope scope)
    : m_world(canonicalPath(world)), m_lockFile(scope == World ? lockFilePath(m_world) : QString())
{
    const bool exists = QFileInfo::exists(m_world);
    // A lock file at a missing world's name is a save's between its two
    // renames, or one a killed save left. A missing world makes none: one a
    // save cut short left beside a name nobody opens again would stay.
    if (scope == World && (exists || QFileInfo::exists(m_lockFile)) && !lockFile())
        return;
    const QString target = nearestExisting(m_world);
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0)
        m_locked.push_back(fd);
    const int error = lockWith(fd, target);
    bool locked = error == 0;
    // A folder the file system will not lock: the lock file stands alone,
    // taken after all for a world not made yet (a part has none).
    if (fd >= 0 && folderLockRefused(error)
        && (m_fileFd >= 0 || m_lockFile.isEmpty() || (lockFile() && m_fileFd >= 0))) {
        m_problem.clear();
        locked = true;
    }
    // Swapped between the open and the lock: what stands there now is held
    // by the one who swapped it. A world made meanwhile is another save's.
    if (!locked || !sameFile(fd, target) || (!exists && QFileInfo::exists(m_world))) {
        m_busy = m_problem.isEmpty();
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
    for (const int fd : m_locked)
        ::close(fd);
    m_locked.clear();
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

QString WorldLock::checkGame() const
{
    m_gameFile.clear();
    for (const char* name : {"session.lock", "db/LOCK"}) {
        const QString file = m_world + QLatin1Char('/') + QLatin1String(name);
        const long holder = recordLockHolder(file);
        if (holder == 0 || holder == long(::getpid()))
            continue;
        // Another instance runs this program's executable.
        const QString mine = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        m_otherWindow = holder > 0 && !mine.isEmpty()
                        && QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder)).symLinkTarget() == mine;
        m_gameFile = QDir::toNativeSeparators(file);
        break;
    }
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
    if (fd >= 0 && (lockExclusive(fd, copy) || (folderLockRefused(errno) && m_fileFd >= 0))) {
        m_locked.push_back(fd);
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

QString WorldLock::openedWhileHeldText() const
{
    if (m_gameFile.isEmpty())
        return QString();
    return (m_otherWindow ? QStringLiteral("The world is open in another window of this program (it holds \"%1\"): "
                                           "nothing done to it here can be saved while that window has it open. "
                                           "Close it there before saving.")
                          : QStringLiteral("The world is open in the game (it holds \"%1\"): nothing done to it "
                                           "here can be saved while the game has it open. Leave the world in the "
                                           "game before saving."))
        .arg(m_gameFile);
}

QString WorldLock::refusal() const
{
    if (!m_gameFile.isEmpty())
        return (m_otherWindow ? QStringLiteral("The world is open in another window of this program (it holds "
                                               "\"%1\"). Close it there, then try again.")
                              : QStringLiteral("The world is open in the game (it holds \"%1\"). Leave the world in "
                                               "the game, then try again."))
            .arg(m_gameFile);
    if (m_held)
        return QString();
    if (m_busy)
        return m_holder.isEmpty() ? QStringLiteral("Another window is saving this world.")
                                  : QStringLiteral("Another user (%1) is saving this world.").arg(m_holder);
    return QStringLiteral("The world could not be locked for saving: %1.").arg(m_problem);
}

QString userName(uint uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(1024);
    // ERANGE: the entry needs a larger buffer.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found ? QString::fromLocal8Bit(found->pw_name) : QString::number(uid);
}
