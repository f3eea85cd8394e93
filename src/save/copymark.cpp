#include "save/copymark.h"

#include "services/maderecord.h"
#include "services/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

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

// The file inside a copy that holds the copy's identity, the random id its
// completion mark records.
const QString kCopyMarker = QStringLiteral(".VXLcopy");

// Writes the id file of `folder` durably: `*id`, or a fresh one when empty.
bool writeCopyId(const QString& folder, QString* id)
{
    if (id->isEmpty())
        *id = QUuid::createUuid().toString(QUuid::Id128);
    return writeWholeFile(folder + QLatin1Char('/') + kCopyMarker, id->toLatin1()) && syncFolder(folder);
}

// What a completion mark says of its copy: the copy's id (the same as in
// the copy's marker file), whether a later save superseded it, and its
// listing when marked. Marks of older builds carry "inode <n>" in place
// of the id, which tells nothing once a drive is mounted again.
struct Mark
{
    QStringList lines;
    QString id;
    bool superseded = false;
    bool valid = false;
};

Mark readMark(const QString& folder)
{
    Mark mark;
    QFile file(markPath(folder));
    if (!file.open(QIODevice::ReadOnly))
        return mark;
    const QString text = QString::fromUtf8(file.readAll());
    mark.lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (!mark.lines.isEmpty() && mark.lines.first().startsWith(QLatin1String("id ")))
        mark.id = mark.lines.takeFirst().mid(3).trimmed();
    else if (!mark.lines.isEmpty() && mark.lines.first().startsWith(QLatin1String("inode ")))
        mark.lines.removeFirst();
    if (!mark.lines.isEmpty() && mark.lines.first() == QLatin1String("superseded")) {
        mark.superseded = true;
        mark.lines.removeFirst();
    }
    mark.valid = true;
    return mark;
}

bool writeMark(const QString& mark, const QString& id, bool superseded, const QStringList& lines)
{
    QStringList text {QStringLiteral("id ") + id};
    if (superseded)
        text << QStringLiteral("superseded");
    text << lines;
    // The mark and its name reach the disk before anything relies on it.
    return writeWholeFile(mark, text.join(QLatin1Char('\n')).toUtf8()) && syncFolder(QFileInfo(mark).absolutePath());
}

} // namespace

bool newCopy(const QString& folder, const QString& world)
{
    // Recorded with its id before it exists: a copy cut short at any point
    // is known (an empty folder by its hidden name) and removed by a tidy.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    MadeRecord::add(folder, world, MadeRecord::copyIdentity(id));
    // The id file is written in place, so that a copy cut short holds no
    // file but it (or the start of it).
    const QByteArray marker = QFile::encodeName(folder + QLatin1Char('/') + kCopyMarker);
    const QByteArray text = id.toLatin1();
    if (QDir().mkdir(folder)) {
        const int fd = ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size())
                       && ::fsync(fd) == 0;
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        if (written && syncFolder(folder))
            return true;
    }
    QDir(folder).removeRecursively();
    MadeRecord::drop(folder);
    return false;
}

QString copyId(const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + kCopyMarker);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.read(64)).trimmed();
}

BackupState backupState(const QString& copy)
{
    const Mark mark = readMark(copy);
    const bool asMarked = mark.valid && mark.lines == listing(copy);
    if (mark.id.isEmpty())
        return asMarked ? BackupState::Kept : BackupState::Unknown;
    const QString marker = copyId(copy);
    if (marker == mark.id)
        return asMarked && !mark.superseded ? BackupState::Unfinished : BackupState::Kept;
    // No id of a copy at all: the world that stood before a copy took its
    // place (by a save's swap or by the user's hand).
    if (marker.isEmpty() && MadeRecord::holdsWorld(copy))
        return BackupState::Kept;
    return BackupState::Unknown;
}

QString freshBackupName(const QString& world)
{
    const QString base = QDir::cleanPath(QFileInfo(world).absoluteFilePath()) + QStringLiteral("_VXLbackup");
    const auto taken = [](const QString& path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink() || QFileInfo::exists(markPath(path));
    };
    QString copy = base;
    for (int n = 1; taken(copy); ++n)
        copy = base + QString::number(n);
    return copy;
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
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The copy's identity, inside it and in its mark: a folder later found
    // under the copy's name is the copy only when it holds the same id. A
    // copy made by newCopy() keeps the id it was made with, which the
    // program's record knows it by.
    QString id = copyId(clean);
    if (id.isEmpty() && !writeCopyId(clean, &id))
        return false;
    return writeMark(markPath(as.isEmpty() ? folder : as), id, false, listing(clean));
}

bool isMarkedComplete(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    const Mark mark = readMark(folder);
    return mark.valid && mark.lines == listing(QDir::cleanPath(info.absoluteFilePath()));
}

void clearMark(const QString& folder)
{
    const QString mark = markPath(folder);
    if (QFileInfo::exists(mark))
        QFile::remove(mark);
}

void clearMarker(const QString& folder)
{
    const QString marker = folder + QLatin1Char('/') + kCopyMarker;
    // A file that cannot be removed (a read-only world) stays recorded, for
    // a later tidy to try again.
    if (!QFileInfo(marker).isFile() || QFile::remove(marker))
        MadeRecord::drop(marker);
    else
        qDebug().noquote() << QStringLiteral("WARNING-The file %1 could not be removed.").arg(marker);
}

void recordMarkerFor(const QString& copy, const QString& world)
{
    MadeRecord::addAs(copy + QLatin1Char('/') + kCopyMarker, world + QLatin1Char('/') + kCopyMarker,
                      QDir::cleanPath(QFileInfo(world).absoluteFilePath()));
}

void supersede(const QStringList& copies)
{
    for (const QString& copy : copies) {
        const Mark mark = readMark(copy);
        if (!mark.valid || mark.id.isEmpty() || mark.superseded)
            continue;
        if (!writeMark(markPath(copy), mark.id, true, mark.lines))
            qDebug().noquote() << QStringLiteral("WARNING-The mark of %1 could not be updated.").arg(copy);
    }
}

} // namespace SaveLeftovers
