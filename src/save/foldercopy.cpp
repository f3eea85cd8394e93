#include "save/foldercopy.h"

#include "save/killpoint.h"
#include "save/wholefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry walkTree meets; for a link, `st` and the rest tell what it leads to.
struct TreeEntry
{
    QFileInfo info;
    QString name; // relative to the top, '/'-separated
    struct stat st {};
    bool linked = false;
    bool reached = true;
    bool folder = false;
    bool loops = false; // a folder that is or holds one the walk is in
    QString real {};    // a folder's canonical path
};

// Shows `visit` every entry below `folder`, hidden ones too, through links,
// and enters a folder it returns true for unless the folder loops. At the top
// the files that make a world come last.
void walkTree(const QString& folder, const std::function<bool(const TreeEntry&)>& visit,
              const QString& prefix = QString(), QStringList ancestors = {})
{
    QFileInfoList items =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (prefix.isEmpty()) {
        ancestors = QStringList {QFileInfo(folder).canonicalFilePath()};
        const QStringList last = QStringList {QStringLiteral("db")} + worldFiles();
        std::stable_sort(items.begin(), items.end(), [&last](const QFileInfo& a, const QFileInfo& b) {
            return last.indexOf(a.fileName()) < last.indexOf(b.fileName());
        });
    }
    for (const QFileInfo& item : items) {
        TreeEntry entry {item, prefix + item.fileName()};
        const QByteArray path = QFile::encodeName(item.absoluteFilePath());
        if (::lstat(path.constData(), &entry.st) != 0)
            continue;
        entry.linked = S_ISLNK(entry.st.st_mode);
        entry.reached = !entry.linked || ::stat(path.constData(), &entry.st) == 0;
        entry.folder = entry.reached && S_ISDIR(entry.st.st_mode);
        if (entry.folder) {
            entry.real = item.canonicalFilePath();
            const QString below = entry.real.endsWith(QLatin1Char('/')) ? entry.real : entry.real + QLatin1Char('/');
            const auto inside = [&below](const QString& up) { return (up + QLatin1Char('/')).startsWith(below); };
            entry.loops = entry.real.isEmpty() || std::any_of(ancestors.cbegin(), ancestors.cend(), inside);
        }
        if (visit(entry) && entry.folder && !entry.loops)
            walkTree(item.absoluteFilePath(), visit, entry.name + QLatin1Char('/'),
                     ancestors + QStringList {entry.real});
    }
}

// Copies the rest of `in` to `out`: 0, or the errno of the failure.
int copyBytes(int in, int out)
{
#if defined(__linux__)
    // Where the kernel cannot copy or stops, read() goes on from there.
    while (::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0) > 0) {
    }
#endif
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n == 0)
            return 0;
        if (n < 0 && errno != EINTR)
            return errno;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.constData() + written, size_t(n - written));
            if (w < 0 && errno != EINTR)
                return errno;
            written += qMax<ssize_t>(w, 0);
        }
    }
}

// Copies a regular file to a new path. Returns "", or what the system said
// with the failed copy removed again; `full` is set when the drive was full.
QString copyNewFile(const QString& source, const QString& target, bool* full)
{
    killPoint("copy-file");
    QFile in(source);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
        || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return in.isOpen() ? out.errorString() : in.errorString();
    const int failure = copyBytes(in.handle(), out.handle());
    out.close();
    if (failure == 0 && out.error() == QFileDevice::NoError)
        return QString();
    const QString why = failure != 0 ? QString::fromLocal8Bit(strerror(failure)) : out.errorString();
    *full = *full || failure == ENOSPC || failure == EDQUOT;
    out.remove();
    return why;
}

// A file's digest goes with its line when its time is after `recent` or its line is `digested`.
QStringList stateOf(const QString& folder, qint64 recent, const QSet<QString>& digested)
{
    const auto fileLine = [&](const QString& name, const QString& path, const struct stat& st) -> QString {
        const qint64 time = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const QString line = QStringLiteral("f %1\t%2 %3").arg(name).arg(qint64(st.st_size)).arg(time);
        if (time <= recent && !digested.contains(line))
            return line;
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return line + QStringLiteral(" unreadable");
        return line + QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
    };
    QStringList lines;
    const QFileInfo top(folder);
    if (top.isFile()) {
        const QFileInfoList files = top.dir().entryInfoList(
            {top.fileName(), top.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : files) {
            struct stat st;
            if (::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &st) == 0)
                lines.append(fileLine(file.fileName(), file.absoluteFilePath(), st));
        }
    } else if (top.isDir()) {
        // A save's temporary files and held lock files change no world.
        static const QRegularExpression ours(QStringLiteral("^\\..+\\.(part-[A-Za-z0-9]+|VXLlock)$"));
        walkTree(top.absoluteFilePath(), [&](const TreeEntry& entry) {
            // The game writes through a link.
            if (entry.linked)
                lines.append(QStringLiteral("l ") + entry.name + QStringLiteral(" -> ") + entry.info.symLinkTarget());
            if (entry.folder && !entry.linked)
                lines.append(QStringLiteral("d ") + entry.name);
            else if (entry.reached && !entry.folder && !ours.match(entry.info.fileName()).hasMatch())
                lines.append(fileLine(entry.name, entry.info.absoluteFilePath(), entry.st));
            return true;
        });
    }
    lines.sort();
    return lines;
}

} // namespace

bool copyDirectory(const QString& source, const QString& destination, QString* error, bool* full)
{
    bool noRoom = false;
    QString first;
    // A folder reached through a second link would be copied twice, or
    // without end where links point at each other.
    QSet<QString> linkedFolders;
    const auto fail = [&](const QString& reason) {
        qDebug().noquote() << QStringLiteral("ERROR-") + reason;
        if (first.isEmpty())
            first = reason;
        return false;
    };
    const auto makeFolder = [&](const QString& folder) {
        return QDir().mkpath(folder) || fail(QStringLiteral("The folder \"%1\" could not be made.").arg(folder));
    };
    if (!QFileInfo(source).isDir()) {
        fail(QStringLiteral("The folder \"%1\" does not exist.").arg(source));
    } else if (makeFolder(destination)) {
        walkTree(source, [&](const TreeEntry& entry) {
            const QString from = entry.info.absoluteFilePath();
            const QString target = destination + QLatin1Char('/') + entry.name;
            // A link in a working copy would lead writes into the user's files.
            if (!entry.reached)
                return fail(QStringLiteral("The link \"%1\" points to nothing.").arg(from));
            if (entry.loops)
                return fail(QStringLiteral("The link \"%1\" leads back into a folder that holds it.").arg(from));
            if (entry.folder && entry.linked && linkedFolders.contains(entry.real))
                return fail(QStringLiteral("The link \"%1\" leads to \"%2\", which another link leads to as well.")
                                .arg(from, entry.real));
            if (entry.folder && entry.linked)
                linkedFolders.insert(entry.real);
            if (entry.folder)
                return makeFolder(target);
            if (!S_ISREG(entry.st.st_mode))
                return fail(QStringLiteral("\"%1\" is no file or folder and cannot be copied.").arg(from));
            // Only a file that is there already needs replacing whole.
            if (anythingAt(target))
                return copyFile(from, target) || fail(QStringLiteral("The file \"%1\" could not be copied.").arg(from));
            if (const QString why = copyNewFile(from, target, &noRoom); !why.isEmpty())
                return fail(QStringLiteral("The file \"%1\" could not be copied: %2.").arg(from, why));
            // The original's times: folderState needs no digest for it then.
            const struct timespec times[2] = {entry.st.st_atim, entry.st.st_mtim};
            ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
            return false;
        });
    }
    if (error)
        *error = first;
    if (full)
        *full = noRoom;
    return first.isEmpty();
}

bool verifyDirectoryCopy(const QString& source, const QString& destination, QString* why)
{
    bool ok = true;
    walkTree(source, [&](const TreeEntry& entry) {
        const auto miss = [&](const QString& log, const QString& reason) {
            qDebug().noquote() << QStringLiteral("WARNING-") + log.arg(entry.info.fileName());
            if (ok && why)
                *why = reason.arg(QDir::toNativeSeparators(entry.name));
            ok = false;
        };
        const QFileInfo there(destination + QLatin1Char('/') + entry.name);
        if (!entry.reached) {
            miss(QStringLiteral("Link %1 points to nothing"), QStringLiteral("The link \"%1\" leads to nothing."));
        } else if (entry.folder) {
            if (!there.isDir() || there.isSymLink())
                miss(QStringLiteral("Directory %1 does not exist"),
                     QStringLiteral("The folder \"%1\" appeared while it was being copied."));
        } else if (!there.exists() || there.isDir() || there.isSymLink()) {
            miss(QStringLiteral("File %1 does not exist"),
                 QStringLiteral("The file \"%1\" appeared while it was being copied."));
        } else if (there.size() != qint64(entry.st.st_size)) {
            miss(QStringLiteral("File %1 differs in size"),
                 QStringLiteral("The file \"%1\" changed while it was being copied (is the game playing the world?)."));
        }
        return true;
    });
    return ok;
}

// Digests of every file would read a world of gigabytes twice more. A write
// after the listing stamps a time at most 3 s before it (FAT stamps times in
// steps of 2 s, the kernel from a clock that lags a little).
QStringList folderState(const QString& folder)
{
    return stateOf(folder, (QDateTime::currentMSecsSinceEpoch() - 3000) * 1000000, {});
}

QStringList changedSince(const QStringList& before, const QString& folder)
{
    // The lines of `before` without their last word: a digested file's line without its digest.
    QSet<QString> digested;
    for (const QString& line : before)
        digested.insert(line.left(line.lastIndexOf(QLatin1Char(' '))));
    const QStringList after = stateOf(folder, std::numeric_limits<qint64>::max(), digested);
    const QSet<QString> was(before.cbegin(), before.cend());
    const QSet<QString> is(after.cbegin(), after.cend());
    QStringList paths;
    for (const QString& line : (was - is) + (is - was)) {
        // A file's path ends at its line's last tab, a link's at its arrow.
        const int end = line.startsWith(QLatin1String("f ")) ? line.lastIndexOf(QLatin1Char('\t'))
                        : line.startsWith(QLatin1String("l ")) ? line.indexOf(QLatin1String(" -> ")) : line.size();
        paths.append(line.mid(2, end - 2));
    }
    paths.sort();
    paths.removeDuplicates();
    return paths;
}

QStringList withWritten(const QStringList& before, const QString& folder, const QSet<QString>& written)
{
    const auto wrote = [&written](const QString& line) {
        return line.startsWith(QLatin1String("f "))
               && written.contains(line.mid(2, line.lastIndexOf(QLatin1Char('\t')) - 2));
    };
    QStringList merged = before;
    merged.erase(std::remove_if(merged.begin(), merged.end(), wrote), merged.end());
    const QStringList now = folderState(folder);
    std::copy_if(now.cbegin(), now.cend(), std::back_inserter(merged), wrote);
    merged.sort();
    return merged;
}

QString changedSinceText(const QString& world, const QStringList& changed, const QString& keptAt, bool wholeWorld)
{
    return QStringLiteral("The world \"%1\" was changed by something else since it was last read here (%2%3). It "
                          "stays as it is, and %4 kept beside it at \"%5\". What changed is never written over "
                          "from here: a later save is kept beside it as well.")
        .arg(QDir::toNativeSeparators(world), changed.mid(0, 5).join(QStringLiteral(", ")),
             changed.size() > 5 ? QStringLiteral(", …") : QString(),
             wholeWorld ? QStringLiteral("the world as saved here is") : QStringLiteral("the files saved here are"),
             QDir::toNativeSeparators(keptAt));
}

void copyModes(const QString& world, const QString& copy)
{
    const auto apply = [](const struct stat& from, const QString& to) {
        const QByteArray path = QFile::encodeName(to);
        struct stat mine;
        if (::lstat(path.constData(), &mine) == 0 && !S_ISLNK(mine.st_mode) && !S_ISLNK(from.st_mode)
            && S_ISDIR(from.st_mode) == S_ISDIR(mine.st_mode) && (mine.st_mode & 07777) != (from.st_mode & 07777))
            ::chmod(path.constData(), from.st_mode & 07777);
    };
    struct stat top;
    if (::lstat(QFile::encodeName(world).constData(), &top) == 0)
        apply(top, copy);
    // What links lead to is no part of `world`.
    walkTree(world, [&](const TreeEntry& entry) {
        if (!entry.linked)
            apply(entry.st, copy + QLatin1Char('/') + entry.name);
        return !entry.linked;
    });
}

bool folderAt(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

QStringList worldFiles()
{
    return {QStringLiteral("level.dat"), QStringLiteral("level.dat_old"), QStringLiteral("PARAM.SFO"),
            QStringLiteral("GAMEDATA")};
}

bool holdsWorld(const QString& folder)
{
    const auto there = [&folder](const char* name) { return QFileInfo::exists(folder + QLatin1Char('/') + name); };
    return there("level.dat") || (there("PARAM.SFO") && there("GAMEDATA"));
}
