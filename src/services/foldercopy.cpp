#include "services/foldercopy.h"

#include "services/killpoint.h"
#include "services/wholefile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>


namespace {

// Copies a regular file to a path that does not exist yet, in the kernel
// where it can. A copy that fails part way is removed again; `why` then
// says what the system said (a full disk, no access).
bool copyNewFile(const QString& source, const QString& target, QString* why, bool* full)
{
    killPoint("copy-file");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *why = in.errorString();
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *why = out.errorString();
        return false;
    }
    const qint64 size = in.size();
    qint64 done = 0;
    bool ok = true;
    int failure = 0; // errno of a failed write
#if defined(__linux__)
    while (done < size) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr,
                                            size_t(qMin<qint64>(size - done, qint64(1) << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here, or an error: the loop below goes on or reports it
        done += n;
    }
#endif
    if (done < size && !in.seek(done))
        ok = false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            ok = false;
            failure = errno; // Qt's own text may not name it (a full disk)
        }
        done += n;
    }
    if (ok && done >= size && !out.flush()) {
        ok = false;
        failure = errno;
    }
    ok = ok && done >= size;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok) {
        *why = failure != 0                          ? QString::fromLocal8Bit(strerror(failure))
               : out.error() != QFileDevice::NoError ? out.errorString()
                                                     : in.errorString();
        *full = failure == ENOSPC || failure == EDQUOT;
        out.remove();
    }
    return ok;
}

// Gives the copy `target` the access and modification times of `source`,
// so that a file that did not change keeps its time through a working copy
// and back (folderState then needs no digest for it). A time that cannot be
// set is no failure of the copy.
void keepTimes(const QString& source, const QString& target)
{
    struct stat st;
    if (::stat(QFile::encodeName(source).constData(), &st) != 0)
        return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
}

// The state of one copyDirectory call: the canonical folders on the path
// from the top to the folder being copied (a link to one of them is a loop),
// and the canonical targets of the linked folders followed so far (a folder
// reached through a second link would be copied twice, or without end when
// links out of the tree point at each other).
struct TreeCopy
{
    QStringList ancestors;
    QSet<QString> linkedFolders;
    QString error;
    bool full = false; // a file could not be written for want of space

    void fail(const QString& reason)
    {
        qDebug().noquote() << QStringLiteral("ERROR-") + reason;
        if (error.isEmpty())
            error = reason;
    }
};

// Whether the canonical folder `target` is one of `ancestors` (canonical)
// or holds one: a link to it would lead back into itself.
bool leadsBack(const QString& target, const QStringList& ancestors)
{
    const QString below = target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/');
    return std::any_of(ancestors.cbegin(), ancestors.cend(), [&](const QString& ancestor) {
        return ancestor == target || ancestor.startsWith(below);
    });
}

// The entries of `folder`; at the top of a copy, the files that make it a
// world (holdsWorld) come last, so that a copy cut short holds
// no world until all else is in it.
QFileInfoList entriesToCopy(const QString& folder, bool top)
{
    QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (top) {
        const QStringList last = QStringList {QStringLiteral("db")} + worldFiles();
        std::stable_sort(items.begin(), items.end(), [&last](const QFileInfo& a, const QFileInfo& b) {
            return last.indexOf(a.fileName()) < last.indexOf(b.fileName());
        });
    }
    return items;
}

bool copyTree(const QString& source, const QString& destination, TreeCopy& state, bool top = false)
{
    if (!QDir().mkpath(destination)) {
        state.fail(QStringLiteral("The folder \"%1\" could not be made.").arg(destination));
        return false;
    }
    bool ok = true;
    const QFileInfoList items = entriesToCopy(source, top);
    for (const QFileInfo& item : items) {
        const QString target = destination + QLatin1Char('/') + item.fileName();
        // A link is copied as what it points to, never as a link: a link in a
        // working copy would lead every write back into the user's files.
        if (item.isSymLink()) {
            const QString resolved = item.canonicalFilePath();
            if (resolved.isEmpty()) {
                state.fail(QStringLiteral("The link \"%1\" points to nothing.").arg(item.absoluteFilePath()));
                ok = false;
                continue;
            }
            if (QFileInfo(resolved).isDir()) {
                if (leadsBack(resolved, state.ancestors)) {
                    state.fail(QStringLiteral("The link \"%1\" leads back into a folder that holds it.")
                                   .arg(item.absoluteFilePath()));
                    ok = false;
                    continue;
                }
                if (state.linkedFolders.contains(resolved)) {
                    state.fail(QStringLiteral("The link \"%1\" leads to \"%2\", which another link leads to as well.")
                                   .arg(item.absoluteFilePath(), resolved));
                    ok = false;
                    continue;
                }
                state.linkedFolders.insert(resolved);
                state.ancestors.append(resolved);
                ok = copyTree(resolved, target, state) && ok;
                state.ancestors.removeLast();
                continue;
            }
        }
        if (item.isDir()) {
            state.ancestors.append(item.canonicalFilePath());
            ok = copyTree(item.absoluteFilePath(), target, state) && ok;
            state.ancestors.removeLast();
        } else if (item.isFile()) {
            // A new file needs no guarded replacement (a failed copy is
            // removed again); an existing one is replaced through copyFile.
            const QFileInfo there(target);
            if (there.exists() || there.isSymLink()) {
                if (!copyFile(item.absoluteFilePath(), target)) {
                    state.fail(QStringLiteral("The file \"%1\" could not be copied.").arg(item.absoluteFilePath()));
                    ok = false;
                }
            } else if (QString why; !copyNewFile(item.absoluteFilePath(), target, &why, &state.full)) {
                state.fail(QStringLiteral("The file \"%1\" could not be copied: %2.").arg(item.absoluteFilePath(), why));
                ok = false;
            } else {
                keepTimes(item.absoluteFilePath(), target);
            }
        } else {
            state.fail(QStringLiteral("\"%1\" is no file or folder and cannot be copied.").arg(item.absoluteFilePath()));
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool copyDirectory(const QString& source, const QString& destination, QString* error, bool* full)
{
    const QFileInfo top(source);
    if (!top.isDir()) {
        if (error)
            *error = QStringLiteral("The folder \"%1\" does not exist.").arg(source);
        return false;
    }
    TreeCopy state;
    state.ancestors.append(top.canonicalFilePath());
    const bool ok = copyTree(source, destination, state, true);
    if (error)
        *error = state.error;
    if (full)
        *full = state.full;
    return ok;
}

bool verifyDirectoryCopy(const QString& source, const QString& destination, QString* why)
{
    bool ok = true;
    const auto miss = [&ok, why](const QString& log, const QString& reason) {
        qDebug().noquote() << QStringLiteral("WARNING-") + log;
        if (ok && why)
            *why = reason;
        ok = false;
    };
    QDir src(source);
    QDir dst(destination);
    // Linked folders are entered as copyDirectory entered them (the iterator
    // skips links that loop); the copy holds no links at all.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = src.relativeFilePath(it.filePath());
        const QFileInfo there(dst.filePath(relative));
        const QString shown = QDir::toNativeSeparators(relative);
        if (info.isSymLink() && !info.exists()) {
            miss(QStringLiteral("Link ") + info.fileName() + QStringLiteral(" points to nothing"),
                 QStringLiteral("The link \"%1\" leads to nothing.").arg(shown));
        } else if (info.isDir()) {
            if (!there.isDir() || there.isSymLink())
                miss(QStringLiteral("Directory ") + info.fileName() + QStringLiteral(" does not exist"),
                     QStringLiteral("The folder \"%1\" appeared while it was being copied.").arg(shown));
        } else if (!there.exists() || there.isDir() || there.isSymLink()) {
            miss(QStringLiteral("File ") + info.fileName() + QStringLiteral(" does not exist"),
                 QStringLiteral("The file \"%1\" appeared while it was being copied.").arg(shown));
        } else if (there.size() != info.size()) {
            miss(QStringLiteral("File ") + info.fileName() + QStringLiteral(" differs in size"),
                 QStringLiteral("The file \"%1\" changed while it was being copied (is the game playing the "
                                "world?).").arg(shown));
        }
    }
    return ok;
}

namespace {

// How recent a file's modification time may be for a listing to take it
// alone as telling the file's contents: FAT stamps times in steps of 2 s
// (and the kernel stamps from a clock that lags a little), so a file
// rewritten within that step after it was listed may keep its size and its
// time. Such a file is listed with its digest as well.
constexpr qint64 kTimeStepNs = qint64(3) * 1000000000;

qint64 nsOf(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

qint64 nowNs()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nsOf(now);
}

// The SHA-256 of a file in hex, or "unreadable".
QString digestOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QStringLiteral("unreadable");
    return QString::fromLatin1(hash.result().toHex());
}

using DigestWanted = std::function<bool(const QString& name, qint64 size, qint64 time)>;

// The line of the file `name` (at `path`, with `st`): "f <name>\t<size>
// <time>", and its digest when `digest` wants it.
QString fileLine(const QString& name, const QString& path, const struct stat& st, const DigestWanted& digest)
{
    const qint64 size = qint64(st.st_size);
    const qint64 time = nsOf(st.st_mtim);
    QString line = QStringLiteral("f %1\t%2 %3").arg(name).arg(size).arg(time);
    if (digest(name, size, time))
        line += QLatin1Char(' ') + digestOf(path);
    return line;
}

// Lists what `folder` holds into `lines`, its entries' names after
// `prefix`. `ancestors` are the canonical folders listed around it (a link
// to one of them would list without end: it stays a link). `digest` says
// for a file (its name, size and time) whether its digest goes with it.
void listState(const QString& folder, const QString& prefix, QStringList& ancestors, QStringList& lines,
               const DigestWanted& digest)
{
    // A save's temporary files, and the lock file of a part held while
    // the state is taken, are no change of the world.
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.(part-[A-Za-z0-9]+|VXLlock)$"));
    const QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString path = item.absoluteFilePath();
        const QString name = prefix + item.fileName();
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const bool linked = S_ISLNK(st.st_mode);
        if (linked) {
            // The link itself, then what it leads to, below the link's name:
            // the game writes through it.
            lines.append(QStringLiteral("l ") + name + QStringLiteral(" -> ") + item.symLinkTarget());
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const QString real = item.canonicalFilePath();
            if (!linked)
                lines.append(QStringLiteral("d ") + name);
            if (real.isEmpty() || leadsBack(real, ancestors))
                continue;
            ancestors.append(real);
            listState(path, name + QLatin1Char('/'), ancestors, lines, digest);
            ancestors.removeLast();
        } else if (!ours.match(item.fileName()).hasMatch()) {
            lines.append(fileLine(name, path, st, digest));
        }
    }
}

QStringList stateOf(const QString& folder, const DigestWanted& digest)
{
    QStringList lines;
    const QFileInfo top(folder);
    if (top.isFile()) {
        // A save file: itself and its companions "<save>.<x>" beside it,
        // by their names.
        const QFileInfoList files = top.dir().entryInfoList(
            {top.fileName(), top.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : files) {
            struct stat st;
            if (::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &st) == 0)
                lines.append(fileLine(file.fileName(), file.absoluteFilePath(), st, digest));
        }
        lines.sort();
        return lines;
    }
    if (!top.isDir())
        return lines;
    QStringList ancestors {top.canonicalFilePath()};
    listState(top.absoluteFilePath(), QString(), ancestors, lines, digest);
    lines.sort();
    return lines;
}

// The path a folderState() line is about.
QString pathOfLine(const QString& line)
{
    const QString rest = line.mid(2);
    if (line.startsWith(QLatin1String("f ")))
        return rest.section(QLatin1Char('\t'), 0, -2);
    if (line.startsWith(QLatin1String("l ")))
        return rest.section(QStringLiteral(" -> "), 0, 0);
    return rest;
}

} // namespace

// Whether a file changed since it was listed is told by its size and time,
// and by its digest only where those could not tell: reading every file's
// digest at the open and again at the save would read a world of
// gigabytes twice more. A write after the listing stamps a time at least
// one step after the listing (the clock only goes on), so a file whose time
// was older than a step then cannot be rewritten unseen; one whose time was
// within a step of the listing, or ahead of the clock, gets its digest,
// and the check reads that file again. Few files are that recent: copies
// keep their files' times (copyDirectory), so a world just saved lists
// with digests only the files changed in the last seconds.
QStringList folderState(const QString& folder)
{
    const qint64 listed = nowNs();
    return stateOf(folder, [listed](const QString&, qint64, qint64 time) { return time > listed - kTimeStepNs; });
}

QStringList changedSince(const QStringList& before, const QString& folder)
{
    // The digests `before` holds, by path, with the size and time they go
    // with ("<size> <time>").
    QHash<QString, QString> digests;
    for (const QString& line : before) {
        if (!line.startsWith(QLatin1String("f ")))
            continue;
        const QStringList fields = line.section(QLatin1Char('\t'), -1).split(QLatin1Char(' '));
        if (fields.size() == 3)
            digests.insert(pathOfLine(line), fields.at(0) + QLatin1Char(' ') + fields.at(1));
    }
    const QStringList after = stateOf(folder, [&digests](const QString& name, qint64 size, qint64 time) {
        return digests.value(name) == QStringLiteral("%1 %2").arg(size).arg(time);
    });
    // A file listed with a digest before and without one now changed its
    // size or time: its line differs either way.
    const QSet<QString> was(before.cbegin(), before.cend());
    const QSet<QString> is(after.cbegin(), after.cend());
    QSet<QString> paths;
    for (const QString& line : before) {
        if (!is.contains(line))
            paths.insert(pathOfLine(line));
    }
    for (const QString& line : after) {
        if (!was.contains(line))
            paths.insert(pathOfLine(line));
    }
    QStringList sorted(paths.cbegin(), paths.cend());
    sorted.sort();
    return sorted;
}

QString changedSinceText(const QString& world, const QStringList& changed, const QString& keptAt, bool wholeWorld)
{
    const QStringList named = changed.mid(0, 5);
    return QStringLiteral("The world \"%1\" was changed by something else since it was last read here (%2%3). It "
                          "stays as it is, and %4 kept beside it at \"%5\". Saving again now writes this page's "
                          "world over the world as it stands.")
        .arg(QDir::toNativeSeparators(world), named.join(QStringLiteral(", ")),
             changed.size() > named.size() ? QStringLiteral(", …") : QString(),
             wholeWorld ? QStringLiteral("the world as saved here is") : QStringLiteral("the files saved here are"),
             QDir::toNativeSeparators(keptAt));
}

bool flushToDisk(const QString& folder)
{
#if defined(__linux__)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder)
    return true;
#endif
}

void copyModes(const QString& world, const QString& copy)
{
    const auto apply = [](const QFileInfo& from, const QString& to) {
        struct stat st;
        if (::lstat(QFile::encodeName(from.filePath()).constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        struct stat mine;
        if (::lstat(QFile::encodeName(to).constData(), &mine) != 0 || S_ISLNK(mine.st_mode)
            || (S_ISDIR(st.st_mode) != S_ISDIR(mine.st_mode)))
            return;
        if ((mine.st_mode & 07777) != (st.st_mode & 07777))
            ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777);
    };
    apply(QFileInfo(world), copy);
    QDirIterator it(world, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const int skip = world.size();
    while (it.hasNext()) {
        it.next();
        apply(it.fileInfo(), copy + it.filePath().mid(skip));
    }
}

QStringList worldFiles()
{
    return {QStringLiteral("level.dat"), QStringLiteral("level.dat_old"), QStringLiteral("PARAM.SFO"),
            QStringLiteral("GAMEDATA")};
}

bool holdsWorld(const QString& folder)
{
    for (const QString& name : worldFiles()) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return true;
    }
    return QFileInfo(folder + QStringLiteral("/db")).isDir();
}
