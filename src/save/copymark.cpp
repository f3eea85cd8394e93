#include "save/copymark.h"

#include "services/foldercopy.h"
#include "services/killpoint.h"
#include "save/savejournal.h"
#include "services/wholefile.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <algorithm>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstring>
#include <cerrno>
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

// What the sorted listing of `folder` (listing()) is, in short.
QString listingDigest(const QStringList& lines)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The world a copy "<world>_VXLbackup<n>" was made for, whose journal
// lists it; the copy itself for any other name.
QString worldOf(const QString& copy)
{
    static const QRegularExpression backup(QStringLiteral("_VXLbackup\\d*$"));
    const QString clean = QDir::cleanPath(QFileInfo(copy).absoluteFilePath());
    const QRegularExpressionMatch match = backup.match(clean);
    return match.hasMatch() ? clean.left(match.capturedStart()) : clean;
}

bool isCopyOf(const SaveJournal::Entry& entry, const QString& world, const QString& copy)
{
    return entry.kind == QLatin1String("copy") && entry.fields.size() == 4
           && SaveJournal::absolute(world, entry.fields.first()) == QDir::cleanPath(QFileInfo(copy).absoluteFilePath());
}

// The journal's entry of `copy`: its id (as in the copy's id file),
// "unfinished" or "superseded", and the digest of its listing.
struct Mark
{
    QString id;
    bool superseded = false;
    QString digest;
    bool valid = false;
};

Mark readMark(const QString& copy)
{
    Mark mark;
    const QString world = worldOf(copy);
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        if (isCopyOf(entry, world, copy))
            mark = {entry.fields.at(1), entry.fields.at(2) == QLatin1String("superseded"), entry.fields.at(3), true};
    }
    return mark;
}

// Writes the entry of `copy` (a new one last: the order tells the newest).
bool writeMark(const QString& copy, const QString& id, bool superseded, const QString& digest)
{
    const QString world = worldOf(copy);
    QList<SaveJournal::Entry> entries = SaveJournal::read(world);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const SaveJournal::Entry& entry) { return isCopyOf(entry, world, copy); }),
                  entries.end());
    entries.append({QStringLiteral("copy"),
                    {SaveJournal::relative(world, QDir::cleanPath(QFileInfo(copy).absoluteFilePath())), id,
                     superseded ? QStringLiteral("superseded") : QStringLiteral("unfinished"), digest}});
    return SaveJournal::write(world, entries);
}

} // namespace

bool newCopy(const QString& folder, const QString& world, QString* why)
{
    // Recorded with its id before it exists: a copy cut short at any point
    // is known (an empty folder by its hidden name) and removed by a tidy.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    if (!SaveJournal::addMade(world, folder, SaveJournal::copyIdentity(id))) {
        if (why)
            *why = QStringLiteral("The file \"%1\" could not be written (%2).")
                       .arg(QDir::toNativeSeparators(SaveJournal::path(world)), SaveJournal::writeError());
        return false;
    }
    killPoint("copy-record");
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
    if (why)
        *why = QStringLiteral("The folder \"%1\" could not be made (%2).")
                   .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(strerror(errno)));
    if (QDir(folder).removeRecursively())
        SaveJournal::dropMade(world, folder);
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
    const bool asMarked = mark.valid && mark.digest == listingDigest(listing(copy));
    if (mark.id.isEmpty())
        return asMarked ? BackupState::Kept : BackupState::Unknown;
    const QString marker = copyId(copy);
    if (marker == mark.id)
        return asMarked && !mark.superseded ? BackupState::Unfinished : BackupState::Kept;
    // No id of a copy at all: the world that stood before a copy took its
    // place (by a save's swap or by the user's hand).
    if (marker.isEmpty() && holdsWorld(copy))
        return BackupState::Kept;
    return BackupState::Unknown;
}

QStringList markedCopies(const QString& world)
{
    QStringList copies;
    const QString clean = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    for (const SaveJournal::Entry& entry : SaveJournal::read(clean)) {
        if (entry.kind == QLatin1String("copy") && entry.fields.size() == 4)
            copies.prepend(SaveJournal::absolute(clean, entry.fields.first()));
    }
    return copies;
}

QString freshBackupName(const QString& world)
{
    const QString base = QDir::cleanPath(QFileInfo(world).absoluteFilePath()) + QStringLiteral("_VXLbackup");
    const auto taken = [](const QString& path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink() || readMark(path).valid;
    };
    QString copy = base;
    for (int n = 1; taken(copy); ++n)
        copy = base + QString::number(n);
    return copy;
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
    return writeMark(as.isEmpty() ? clean : as, id, false, listingDigest(listing(clean)));
}

bool isMarkedComplete(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return false;
    const Mark mark = readMark(folder);
    return mark.valid && mark.digest == listingDigest(listing(QDir::cleanPath(info.absoluteFilePath())));
}

void clearMark(const QString& folder)
{
    const QString world = worldOf(folder);
    SaveJournal::drop(world, [&](const SaveJournal::Entry& entry) { return isCopyOf(entry, world, folder); });
}

void clearMarker(const QString& folder)
{
    const QString marker = folder + QLatin1Char('/') + kCopyMarker;
    // A file that cannot be removed (a read-only world) stays recorded, for
    // a later tidy to try again.
    if (!QFileInfo(marker).isFile() || QFile::remove(marker))
        SaveJournal::dropMade(folder, marker);
    else
        qDebug().noquote() << QStringLiteral("WARNING-The file %1 could not be removed.").arg(marker);
}

void recordMarkerFor(const QString& copy, const QString& world)
{
    SaveJournal::addMade(world, world + QLatin1Char('/') + kCopyMarker,
                         SaveJournal::fileState(copy + QLatin1Char('/') + kCopyMarker));
}

void supersede(const QStringList& copies)
{
    for (const QString& copy : copies) {
        const Mark mark = readMark(copy);
        if (!mark.valid || mark.id.isEmpty() || mark.superseded)
            continue;
        if (!writeMark(copy, mark.id, true, mark.digest))
            qDebug().noquote() << QStringLiteral("WARNING-The mark of %1 could not be updated.").arg(copy);
    }
}

} // namespace SaveLeftovers
