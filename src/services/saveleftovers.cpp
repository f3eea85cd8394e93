#include "services/saveleftovers.h"

#include "services/notifs.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace SaveLeftovers {

namespace {

// One line per entry below `folder`, sorted: "d <path>", "l <path>" or
// "<size> <path>"; hidden entries included, links never followed.
QStringList listing(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const int skip = folder.size() + 1;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.filePath().mid(skip);
        if (info.isSymLink())
            lines.append(QStringLiteral("l ") + name);
        else if (info.isDir())
            lines.append(QStringLiteral("d ") + name);
        else
            lines.append(QString::number(info.size()) + QLatin1Char(' ') + name);
    }
    lines.sort();
    return lines;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kBlock = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kBlock);
        const QByteArray y = fb.read(kBlock);
        if (x.isEmpty() || x != y)
            return false;
    }
    return fb.atEnd();
}

// Whether the folders `a` and `b` hold the same tree with the same bytes.
bool sameFolders(const QString& a, const QString& b)
{
    const QStringList la = listing(a);
    if (la != listing(b))
        return false;
    for (const QString& line : la) {
        if (line.startsWith(QLatin1String("d ")) || line.startsWith(QLatin1String("l ")))
            continue;
        const QString name = line.section(QLatin1Char(' '), 1);
        if (!sameBytes(a + QLatin1Char('/') + name, b + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

bool sameThing(const QString& a, const QString& b)
{
    const QFileInfo ia(a);
    const QFileInfo ib(b);
    if (ia.isSymLink() || ib.isSymLink())
        return false;
    if (ia.isDir() && ib.isDir())
        return sameFolders(a, b);
    if (ia.isFile() && ib.isFile())
        return sameBytes(a, b);
    return false;
}

bool removePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

struct Candidate
{
    QString path;
    enum Kind { Backup, Old, Deleting, Part, Mark } kind;
};

QList<Candidate> candidates(const QString& world)
{
    const QFileInfo info(world);
    const QString name = info.fileName();
    const QString parent = info.absolutePath();
    const QString quoted = QRegularExpression::escape(name);
    const QRegularExpression backup(QStringLiteral("^%1_VXLbackup\\d*$").arg(quoted));
    const QRegularExpression old(QStringLiteral("^\\.%1\\.old-[0-9a-fA-F]+$").arg(quoted));
    const QRegularExpression deleting(QStringLiteral("^\\.%1\\.del-[0-9a-fA-F]+$").arg(quoted));
    const QRegularExpression part(QStringLiteral("^\\.%1\\.part-[A-Za-z0-9]+$").arg(quoted));
    const QRegularExpression mark(QStringLiteral("^\\.%1_VXLbackup\\d*\\.complete$").arg(quoted));
    QList<Candidate> found;
    const QStringList entries = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString path = parent + QLatin1Char('/') + entry;
        if (backup.match(entry).hasMatch())
            found.append({path, Candidate::Backup});
        else if (old.match(entry).hasMatch())
            found.append({path, Candidate::Old});
        else if (deleting.match(entry).hasMatch())
            found.append({path, Candidate::Deleting});
        else if (part.match(entry).hasMatch())
            found.append({path, Candidate::Part});
        else if (mark.match(entry).hasMatch())
            found.append({path, Candidate::Mark});
    }
    // Files of an in-place save inside a world folder.
    if (info.isDir() && !info.isSymLink()) {
        static const QRegularExpression staged(QStringLiteral("^\\..+\\.part-[A-Za-z0-9]+$"));
        QDirIterator it(world, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (staged.match(it.fileName()).hasMatch() && !it.fileInfo().isSymLink())
                found.append({it.filePath(), Candidate::Part});
        }
    }
    return found;
}

bool isComplete(const Candidate& c)
{
    switch (c.kind) {
    case Candidate::Backup:
        return isMarkedComplete(c.path);
    case Candidate::Old:
        return QFileInfo(c.path).isDir();
    default:
        return false;
    }
}

// Renames in the files a journal lists whose temporary file is still there
// (those already renamed are gone), then removes the journal. Entries that
// would leave the world folder are ignored.
QStringList rollForward(const QString& world)
{
    QStringList done;
    const QString journal = journalPath(world);
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return done;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    file.close();
    const auto inside = [](const QString& relative) {
        return !relative.isEmpty() && !QDir::isAbsolutePath(relative)
               && !QDir::cleanPath(relative).startsWith(QLatin1String(".."));
    };
    bool ok = true;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 2 || !inside(parts.at(0)) || !inside(parts.at(1)))
            continue;
        const QString from = world + QLatin1Char('/') + QDir::cleanPath(parts.at(0));
        const QString to = world + QLatin1Char('/') + QDir::cleanPath(parts.at(1));
        if (!QFileInfo(from).isFile() || QFileInfo(from).isSymLink())
            continue;
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            done.append(to);
        } else {
            ok = false;
            qDebug().noquote() << QStringLiteral("ERROR-An interrupted save could not be finished: ") + to;
        }
    }
    if (ok)
        QFile::remove(journal);
    if (!done.isEmpty())
        qDebug().noquote() << QStringLiteral("WARNING-An interrupted save of %1 was finished (%2 files).")
                                  .arg(world)
                                  .arg(done.size());
    return done;
}

} // namespace

QString journalPath(const QString& world)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(world).absoluteFilePath()));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".commit");
}

bool writeJournal(const QString& journal, const QStringList& lines)
{
    QSaveFile file(journal);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (file.write(text) != text.size() || !file.commit())
        return false;
    return syncPath(journal, O_RDONLY) && syncPath(QFileInfo(journal).absolutePath(), O_RDONLY | O_DIRECTORY);
}

QString markPath(const QString& folder)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".complete");
}

bool markComplete(const QString& folder, const QString& as)
{
    if (!QFileInfo(folder).isDir())
        return false;
    const QString mark = markPath(as.isEmpty() ? folder : as);
    QSaveFile file(mark);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = listing(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
                                .join(QLatin1Char('\n')).toUtf8();
    if (file.write(text) != text.size() || !file.commit())
        return false;
    // The mark and its name reach the disk before anything relies on it.
    return syncPath(mark, O_RDONLY) && syncPath(QFileInfo(mark).absolutePath(), O_RDONLY | O_DIRECTORY);
}

bool isMarkedComplete(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    QFile file(markPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList expected = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return expected == listing(QDir::cleanPath(info.absoluteFilePath()));
}

void clearMark(const QString& folder)
{
    const QString mark = markPath(folder);
    if (QFileInfo::exists(mark))
        QFile::remove(mark);
}

QStringList completeCopies(const QString& world)
{
    QStringList complete;
    for (const Candidate& c : candidates(QDir::cleanPath(QFileInfo(world).absoluteFilePath()))) {
        if (isComplete(c))
            complete.append(c.path);
    }
    return complete;
}

Found tidy(const QString& world)
{
    Found result;
    const QString target = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    const QFileInfo worldInfo(target);
    const bool worldThere = worldInfo.exists() && !worldInfo.isSymLink();
    if (worldThere && worldInfo.isDir())
        result.finished = rollForward(target);
    const QList<Candidate> found = candidates(target);
    QSet<QString> keptBackups;
    for (const Candidate& c : found) {
        if (c.kind == Candidate::Mark)
            continue;
        const bool complete = isComplete(c);
        if (!worldThere) {
            if (complete)
                result.complete.append(c.path);
            else if (c.kind == Candidate::Backup && !QFileInfo::exists(markPath(c.path)))
                result.unknown.append(c.path);
            continue;
        }
        // A backup folder without a mark was not made by a save that marks
        // its copies: whether it is complete cannot be told, so it stays
        // unless it is the world over again.
        const bool unknown = c.kind == Candidate::Backup && !complete && !QFileInfo::exists(markPath(c.path));
        if ((complete || unknown) && !sameThing(c.path, target)) {
            (complete ? result.complete : result.unknown).append(c.path);
            if (c.kind == Candidate::Backup)
                keptBackups.insert(markPath(c.path));
            continue;
        }
        if (c.kind == Candidate::Backup)
            clearMark(c.path);
        if (removePath(c.path)) {
            result.removed.append(c.path);
            qDebug().noquote() << QStringLiteral("WARNING-Removed what an earlier save left: ") + c.path;
        } else {
            result.stuck.append(c.path);
            qDebug().noquote() << QStringLiteral("WARNING-What an earlier save left could not be removed: ")
                                      + c.path;
        }
    }
    // Marks whose copy is gone.
    if (worldThere) {
        for (const Candidate& c : found) {
            if (c.kind != Candidate::Mark || keptBackups.contains(c.path))
                continue;
            QString copy = c.path;
            copy.chop(int(qstrlen(".complete")));
            copy = QFileInfo(copy).absolutePath() + QLatin1Char('/') + QFileInfo(copy).fileName().mid(1);
            if (!QFileInfo::exists(copy))
                QFile::remove(c.path);
        }
    }
    return result;
}

Found tidyAndTell(const QString& world)
{
    const Found found = tidy(world);
    if (found.complete.isEmpty())
        return found;
    static QMutex mutex;
    static QSet<QString> told;
    {
        QMutexLocker lock(&mutex);
        const QString key = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
        if (told.contains(key))
            return found;
        told.insert(key);
    }
    QStringList quoted;
    for (const QString& path : found.complete)
        quoted.append(QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'));
    Notifs::success(QStringLiteral("An earlier save of this world left a complete older copy of it, which was kept: ")
                    + quoted.join(QStringLiteral(", ")));
    return found;
}

} // namespace SaveLeftovers
