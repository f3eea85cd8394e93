#include "save/copymark.h"

#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/savejournal.h"
#include "save/wholefile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace SaveLeftovers {

namespace {

const QString kCopyMarker = QStringLiteral(".VXLcopy");

// A digest of what `folder` holds: its entries' sorted lines "d <path>",
// "l <path>" or "<size> <path>", hidden ones included, links not followed
// (folderState follows links into the live world, and digests only files
// written moments before, so an unchanged copy would list otherwise later).
QString listingDigest(const QString& folder)
{
    const QString clean = SaveJournal::cleanPath(folder);
    QStringList lines;
    QDirIterator it(clean, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString kind = info.isSymLink() ? QStringLiteral("l") : info.isDir() ? QStringLiteral("d")
                                                                                   : QString::number(info.size());
        lines.append(kind + QLatin1Char(' ') + info.filePath().mid(clean.size() + 1));
    }
    lines.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Writes `id` as the id file of `folder` at its own name, synced: a write
// cut short leaves the start of the id, which still tells the copy.
bool writeCopyId(const QString& folder, const QString& id)
{
    const QString marker = folder + QLatin1Char('/') + kCopyMarker;
    QFile::remove(marker);
    return !writePartFile(marker, id.toLatin1(), nullptr, marker).isEmpty() && syncFolder(folder);
}

// The world a copy "<world>_VXLbackup<n>" was made for, whose journal
// lists it; the copy itself for any other name.
QString worldOf(const QString& copy)
{
    static const QRegularExpression backup(QStringLiteral("_VXLbackup\\d*$"));
    const QString clean = SaveJournal::cleanPath(copy);
    const QRegularExpressionMatch match = backup.match(clean);
    return match.hasMatch() ? clean.left(match.capturedStart()) : clean;
}

bool isCopyEntry(const SaveJournal::Entry& entry)
{
    return entry.kind == QLatin1String("copy") && entry.fields.size() == 4;
}

bool isCopyOf(const SaveJournal::Entry& entry, const QString& world, const QString& copy)
{
    return isCopyEntry(entry) && SaveJournal::absolute(world, entry.fields.first()) == SaveJournal::cleanPath(copy);
}

// The journal's entry of a copy; without an id it tells nothing.
struct Mark
{
    QString id;
    bool superseded = false;
    QString digest;
};

Mark readMark(const QString& copy)
{
    Mark mark;
    const QString world = worldOf(copy);
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        if (isCopyOf(entry, world, copy))
            mark = {entry.fields.at(1), entry.fields.at(2) == QLatin1String("superseded"), entry.fields.at(3)};
    }
    return mark;
}

// Writes the entry of `copy` in place of any earlier one, last: the order
// tells the newest.
bool writeMark(const QString& copy, const Mark& mark)
{
    const QString world = worldOf(copy);
    QList<SaveJournal::Entry> entries = SaveJournal::read(world);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const SaveJournal::Entry& entry) { return isCopyOf(entry, world, copy); }),
                  entries.end());
    entries.append({QStringLiteral("copy"),
                    {SaveJournal::relative(world, SaveJournal::cleanPath(copy)), mark.id,
                     mark.superseded ? QStringLiteral("superseded") : QStringLiteral("unfinished"), mark.digest}});
    return SaveJournal::write(world, entries);
}

} // namespace

bool newCopy(const QString& folder, const QString& world, QString* why)
{
    // A copy cut short at any point is known (an empty folder by its hidden name) and removed by a tidy.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    if (!SaveJournal::addMade(world, folder, SaveJournal::copyIdentity(id))) {
        if (why)
            *why = SaveJournal::writeFailure(world);
        return false;
    }
    killPoint("copy-record");
    const bool made = QDir().mkdir(folder);
    if (made && writeCopyId(folder, id))
        return true;
    if (why)
        *why = QStringLiteral("The folder \"%1\" could not be made (%2).")
                   .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(strerror(errno)));
    // A folder that stood at the name already is not the copy, and stays.
    if (!made || QDir(folder).removeRecursively())
        SaveJournal::dropMade(world, folder);
    return false;
}

QString copyId(const QString& folder)
{
    QFile file(folder + QLatin1Char('/') + kCopyMarker);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
}

BackupState backupState(const QString& copy)
{
    const Mark mark = readMark(copy);
    if (mark.id.isEmpty())
        return BackupState::Unknown;
    const QString marker = copyId(copy);
    if (marker == mark.id)
        return !mark.superseded && mark.digest == listingDigest(copy) ? BackupState::Unfinished : BackupState::Kept;
    // No id of a copy at all: the world that stood before a copy took its
    // place (by a save's swap or by the user's hand).
    return marker.isEmpty() && holdsWorld(copy) ? BackupState::Kept : BackupState::Unknown;
}

QStringList markedCopies(const QString& world)
{
    QStringList copies;
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        if (isCopyEntry(entry))
            copies.prepend(SaveJournal::absolute(world, entry.fields.first()));
    }
    return copies;
}

QString freshBackupName(const QString& world)
{
    const QString base = SaveJournal::cleanPath(world) + QStringLiteral("_VXLbackup");
    const QStringList listed = markedCopies(world);
    QString copy = base;
    for (int n = 1; anythingAt(copy) || listed.contains(copy); ++n)
        copy = base + QString::number(n);
    return copy;
}

bool markComplete(const QString& folder, const QString& as)
{
    // A copy made by newCopy() keeps the id its world's journal knows it by.
    QString id = copyId(folder);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::Id128);
        if (!writeCopyId(folder, id))
            return false;
    }
    return writeMark(as.isEmpty() ? folder : as, {id, false, listingDigest(folder)});
}

QString markedAs(const QString& folder, const QString& world)
{
    const QString id = copyId(folder);
    if (!folderAt(folder) || id.isEmpty())
        return QString();
    const QString digest = listingDigest(folder);
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        if (isCopyEntry(entry) && entry.fields.at(1) == id && entry.fields.at(3) == digest)
            return SaveJournal::absolute(world, entry.fields.first());
    }
    return QString();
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

bool recordMarkerFor(const QString& copy, const QString& world)
{
    return SaveJournal::addMade(world, world + QLatin1Char('/') + kCopyMarker,
                                SaveJournal::fileState(copy + QLatin1Char('/') + kCopyMarker));
}

bool removeCopy(const QString& folder)
{
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == kCopyMarker)
            continue;
        if (!(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                  : QFile::remove(entry.filePath())))
            return false;
    }
    return QDir(folder).removeRecursively();
}

void supersede(const QStringList& copies)
{
    for (const QString& copy : copies) {
        Mark mark = readMark(copy);
        if (mark.id.isEmpty() || mark.superseded)
            continue;
        mark.superseded = true;
        if (!writeMark(copy, mark))
            qDebug().noquote() << QStringLiteral("WARNING-The mark of %1 could not be updated.").arg(copy);
    }
}

} // namespace SaveLeftovers
