#include "save/savejournal.h"

#include "save/wholefile.h"
#include "save/worldlock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveJournal {

namespace {

const QByteArray kFormat = "VXLjournal 1";
const QString kCopyPrefix = QStringLiteral("copy ");

// A drop rewrites the journal whole: a writer of whole files on another
// thread (a prune's) must not add an entry meanwhile, or it would be lost.
QMutex madeMutex;

thread_local QString lastWriteError;

QByteArray lineOf(const Entry& entry)
{
    QStringList fields;
    for (QString field : QStringList {entry.kind} + entry.fields)
        fields << field.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                      .replace(QLatin1Char('\t'), QLatin1String("\\t"))
                      .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

QString unescaped(const QString& field)
{
    QString text;
    for (int i = 0; i < field.size(); ++i) {
        QChar c = field.at(i);
        if (c == QLatin1Char('\\') && i + 1 < field.size()) {
            c = field.at(++i);
            c = c == QLatin1Char('t') ? QChar(u'\t') : c == QLatin1Char('n') ? QChar(u'\n') : c;
        }
        text += c;
    }
    return text;
}

// The index: a file per journal, named by the digest of its path, holding it.
QString indexFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/journals");
}

} // namespace

QString cleanPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString path(const QString& world)
{
    const QFileInfo info(cleanPath(world));
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".VXLjournal");
}

QString folder(const QString& world)
{
    return QFileInfo(cleanPath(world)).absolutePath();
}

QList<Entry> read(const QString& world)
{
    QList<Entry> entries;
    QList<QByteArray> lines = readWholeFile(path(world)).split('\n');
    if (lines.isEmpty() || lines.takeFirst() != kFormat)
        return entries;
    for (const QByteArray& line : lines) {
        QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        for (QString& field : fields)
            field = unescaped(field);
        entries.append({fields.first(), fields.mid(1)});
    }
    return entries;
}

bool write(const QString& world, const QList<Entry>& entries)
{
    const QString journal = path(world);
    const QString indexes = indexFolder();
    const QByteArray digest = QCryptographicHash::hash(journal.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString index = indexes.isEmpty() ? QString() : indexes + QLatin1Char('/') + QString::fromLatin1(digest);
    const QString part = journal + QStringLiteral(".new");
    QFile::remove(part);
    if (entries.isEmpty()) {
        // Only a journal that went needs its folder synced: a tidy asks this
        // of every world it looks at.
        if (QFile file(journal); file.exists()) {
            if (!file.remove()) {
                lastWriteError = file.errorString();
                return false;
            }
            syncFolder(folder(world));
        }
        QFile::remove(index);
        return true;
    }
    if (!index.isEmpty() && !QFileInfo::exists(index) && QDir().mkpath(indexes))
        writeWholeFile(index, journal.toUtf8()) && syncFolder(indexes);
    QByteArray text = kFormat + '\n';
    for (const Entry& entry : entries)
        text += lineOf(entry);
    return !writePartFile(journal, text, &lastWriteError, part).isEmpty()
           && renamePartOver(part, journal, &lastWriteError)
           && syncFolder(folder(world));
}

QString writeFailure(const QString& world)
{
    const QString others = othersJournal(world);
    return !others.isEmpty() ? others
                             : QStringLiteral("The file \"%1\" could not be written (%2).")
                                   .arg(QDir::toNativeSeparators(path(world)), lastWriteError);
}

QString othersJournal(const QString& world)
{
    const QByteArray journal = QFile::encodeName(path(world));
    struct stat st;
    if (::stat(journal.constData(), &st) != 0 || st.st_uid == ::geteuid()
        || ::faccessat(AT_FDCWD, journal.constData(), W_OK, AT_EACCESS) == 0)
        return QString();
    return QStringLiteral("A save of this world by another user (%1) was cut short, and its journal \"%2\" is "
                          "theirs: you may not change it (%3). Their next open of the world ends that save; until "
                          "then the world cannot be saved here.")
        .arg(userName(st.st_uid), QDir::toNativeSeparators(path(world)), QString::fromLocal8Bit(strerror(EACCES)));
}

bool add(const QString& world, const Entry& entry)
{
    const QString journal = path(world);
    if (!QFileInfo::exists(journal))
        return write(world, {entry});
    // A line a crash cut short names nothing that was made (an entry comes
    // before its thing), and the next one starts on a line of its own.
    const qint64 size = QFileInfo(journal).size();
    const bool cut = size > 0 && readFileRange(journal, size - 1, 1) != "\n";
    const QByteArray line = (cut ? QByteArray("\n") : QByteArray()) + lineOf(entry);
    const int fd = ::open(QFile::encodeName(journal).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const bool ok = fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size())
                    && ::fsync(fd) == 0;
    if (!ok)
        lastWriteError = QString::fromLocal8Bit(strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool drop(const QString& world, const std::function<bool(const Entry&)>& which)
{
    QList<Entry> entries = read(world);
    const int before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(), which), entries.end());
    return entries.size() == before || write(world, entries);
}

QString absolute(const QString& world, const QString& relative)
{
    const QString clean = QDir::cleanPath(relative);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")))
        return QString();
    return folder(world) + QLatin1Char('/') + clean;
}

QString relative(const QString& world, const QString& path)
{
    return path.isEmpty() ? QString() : QDir(folder(world)).relativeFilePath(path);
}

bool addMade(const QString& world, const QString& path, const QString& identity)
{
    const QString clean = QDir::cleanPath(path);
    const QString inside = relative(world, clean);
    QMutexLocker lock(&madeMutex);
    return add(world, {QStringLiteral("made"), {inside.startsWith(QLatin1String("../")) ? clean : inside, identity}});
}

bool dropMade(const QString& world, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QMutexLocker lock(&madeMutex);
    return drop(world, [&](const Entry& entry) { return !clean.isEmpty() && madePath(world, entry) == clean; });
}

QString madePath(const QString& world, const Entry& entry)
{
    if (entry.kind != QLatin1String("made") || entry.fields.size() != 2)
        return QString();
    static const QRegularExpression hidden(QStringLiteral("^\\..+\\.(part|old|del)-[0-9a-fA-F]+$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QString& recorded = entry.fields.first();
    const bool outside = QDir::isAbsolutePath(recorded);
    if ((outside || entry.fields.at(1) == nameIdentity()) && !hidden.match(QFileInfo(recorded).fileName()).hasMatch())
        return QString();
    return outside ? QDir::cleanPath(recorded) : absolute(world, recorded);
}

QList<QPair<QString, QString>> made(const QString& world)
{
    QList<QPair<QString, QString>> things;
    for (const Entry& entry : read(world)) {
        const QString path = madePath(world, entry);
        if (!path.isEmpty())
            things.append({path, entry.fields.at(1)});
    }
    return things;
}

QString fileState(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::number(file.size()) + QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
}

QString dataState(const QByteArray& data)
{
    return QString::number(data.size()) + QLatin1Char(' ')
           + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString copyIdentity(const QString& id)
{
    return kCopyPrefix + id;
}

QString nameIdentity()
{
    return QStringLiteral("name");
}

bool stillMade(const QString& path, const QString& identity)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.exists())
        return false;
    if (identity == nameIdentity())
        return true;
    if (!identity.startsWith(kCopyPrefix))
        return info.isFile() && fileState(path) == identity;
    if (!info.isDir())
        return false;
    // The id file is written right after the folder is made: a folder
    // without one is ours only while it is empty, and one cut short while
    // it was written holds the start of the id.
    QFile marker(path + QStringLiteral("/.VXLcopy"));
    if (!marker.exists())
        return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return marker.open(QIODevice::ReadOnly)
           && identity.mid(kCopyPrefix.size()).startsWith(QString::fromLatin1(marker.read(64)).trimmed());
}

QStringList beside(const QString& world, const QString& pattern)
{
    const QFileInfo info(cleanPath(world));
    const QRegularExpression name(QLatin1Char('^') + pattern.arg(QRegularExpression::escape(info.fileName()))
                                  + QLatin1Char('$'));
    QStringList paths;
    for (const QString& entry : QDir(info.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                    | QDir::NoDotAndDotDot, QDir::Name)) {
        if (name.match(entry).hasMatch())
            paths.append(info.absolutePath() + QLatin1Char('/') + entry);
    }
    return paths;
}

QStringList indexedWorlds()
{
    QStringList worlds;
    const QString index = indexFolder();
    if (index.isEmpty())
        return worlds;
    for (const QFileInfo& file : QDir(index).entryInfoList(QDir::Files)) {
        const QFileInfo info(QString::fromUtf8(readWholeFile(file.filePath())));
        if (info.isAbsolute() && info.fileName().startsWith(QLatin1Char('.'))
            && info.fileName().endsWith(QLatin1String(".VXLjournal")))
            worlds.append(info.absolutePath() + QLatin1Char('/') + info.fileName().mid(1).chopped(11));
        else
            QFile::remove(file.filePath());
    }
    return worlds;
}

} // namespace SaveJournal
