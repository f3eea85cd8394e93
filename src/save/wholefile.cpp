#include "save/wholefile.h"

#include "save/filemode.h"
#include "save/killpoint.h"
#include "save/savejournal.h"
#include "save/worldlock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray readFileRange(const QString& path, qint64 offset, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || offset < 0 || !file.seek(offset))
        return {};
    return file.read(qint64(size));
}

QString hiddenPathFor(const QString& target, const char* tag)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(tag)
           + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString writePartFile(const QString& target, const PartFill& fill, QString* why, const QString& name)
{
    const QString part = name.isEmpty() ? partPathFor(target) : name;
    const QByteArray encoded = QFile::encodeName(part);
    struct stat old;
    const bool replaces = ::stat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = replaces ? (old.st_mode & 07777) : mode_t(newFileMode());
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QString reason;
    bool ok = fd >= 0 && fill(fd, part, &reason) && giveFileMode(fd, int(mode)) && ::fsync(fd) == 0;
    if (!ok && reason.isEmpty())
        reason = QString::fromLocal8Bit(strerror(errno));
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        reason = QString::fromLocal8Bit(strerror(errno));
    }
    if (ok)
        return part;
    if (fd >= 0)
        ::unlink(encoded.constData());
    if (why)
        *why = reason;
    return QString();
}

QString writePartFile(const QString& target, const QByteArray& data, QString* why, const QString& name)
{
    const auto fill = [&data](int fd, const QString&, QString*) {
        for (qint64 done = 0; done < data.size();) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    return writePartFile(target, fill, why, name);
}

bool renamePartOver(const QString& part, const QString& target, QString* why)
{
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *why = QString::fromLocal8Bit(strerror(errno));
    ::unlink(QFile::encodeName(part).constData());
    return false;
}

bool writeWholeFile(const QString& path, const QByteArray& data, const QString& world, const WorldLock* token,
                    bool recorded)
{
    const auto refuse = [&path](const QString& why) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        qDebug().noquote() << QStringLiteral("WARNING-") + why;
        return false;
    };
    std::unique_ptr<WorldLock> own;
    const WorldLock* lock = world.isEmpty() ? nullptr : WorldLock::tokenOr(world, token, own);
    if (lock && !lock->held())
        return refuse(lock->refusal());
    if (QFileInfo(path).isDir())
        return refuse(QStringLiteral("A folder is in the way of ") + path);
    QString why;
    recorded = recorded && lock;
    const QString part = partPathFor(path);
    if (recorded && !SaveJournal::addMade(world, part, SaveJournal::nameIdentity()))
        return refuse(SaveJournal::writeFailure(world));
    bool written = !writePartFile(path, data, &why, part).isEmpty();
    if (!written) {
        refuse(QStringLiteral("%1: %2").arg(path, why));
    } else {
        killPoint("whole-rename");
        written = renamePartOver(part, path, &why);
        if (!written)
            qDebug().noquote() << QStringLiteral("ERROR-File could not be written! %1 (%2)").arg(path, why);
    }
    // Either way the temporary file is gone now.
    if (recorded)
        SaveJournal::dropMade(world, part);
    return written;
}

bool copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    const QByteArray data = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    if (in.error() == QFileDevice::NoError)
        return writeWholeFile(destination, data);
    qDebug().noquote() << (in.isOpen() ? QStringLiteral("ERROR-File could not be read! ")
                                       : QStringLiteral("ERROR-File could not be opened for reading! "))
                              + source;
    return false;
}

bool anythingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool syncFolder(const QString& folder, bool wholeSystem)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
#if defined(__linux__)
    const bool ok = (wholeSystem ? ::syncfs(fd) : ::fsync(fd)) == 0;
#else
    Q_UNUSED(wholeSystem)
    const bool ok = ::fsync(fd) == 0;
#endif
    ::close(fd);
    return ok;
}
