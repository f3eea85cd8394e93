#include "services/fileutils.h"

#include "services/appsettings.h"
#include "services/instance.h"
#include "services/killpoint.h"
#include "services/saveleftovers.h"
#include "services/workerthreads.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <cerrno>
#include <sys/mman.h>
#endif

namespace {

thread_local StagedWrites* t_stage = nullptr;

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

int newFileMode()
{
    // Read without changing it: umask(2) can only read the mask by setting
    // it, which would race with other threads that make files.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return 0666 & ~int(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 0644;
}

StagedWrites::StagedWrites(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : absoluteClean(folder))
{
    Q_ASSERT(!t_stage);
    t_stage = this;
}

StagedWrites::~StagedWrites()
{
    discard();
    if (t_stage == this)
        t_stage = nullptr;
}

QString StagedWrites::pathFor(const QString& path)
{
    if (!t_stage || t_stage->m_pending.isEmpty())
        return path;
    return t_stage->m_pending.value(absoluteClean(path), path);
}

bool StagedWrites::write(const QString& path, const QByteArray& data)
{
    const QString target = absoluteClean(path);
    QString temp = m_pending.value(target);
    QFile file;
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        // A folder or special file under the name is never replaced.
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return false;
    }
    if (temp.isEmpty()) {
        const QFileInfo info(target);
        QTemporaryFile made(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                            + QStringLiteral(".part-XXXXXX"));
        made.setAutoRemove(false);
        if (!made.open()) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
            return false;
        }
        temp = made.fileName();
        made.close();
        m_pending.insert(target, temp);
        m_order.append(target);
    }
    file.setFileName(temp);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ok = ok && file.write(data) == data.size() && file.flush();
    if (ok) {
        // The mode of the file it replaces; a new file the mode the process
        // gives new files, not the private mode of a temporary file.
        struct stat old;
        const mode_t mode = ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                   : mode_t(newFileMode());
        ok = ::fchmod(file.handle(), mode) == 0 && ::fsync(file.handle()) == 0;
    }
    file.close();
    killPoint("stage-write");
    if (!ok)
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
    return ok;
}

bool StagedWrites::commit()
{
    QSet<QString> folders;
    // The journal names every rename relative to the folder; once it is on
    // the disk the new contents are committed, whatever happens next.
    QString journal;
    if (!m_folder.isEmpty() && !m_order.isEmpty()) {
        QStringList lines;
        const QDir folder(m_folder);
        for (const QString& target : qAsConst(m_order))
            lines << folder.relativeFilePath(m_pending.value(target)) + QLatin1Char('\t')
                         + folder.relativeFilePath(target);
        journal = SaveLeftovers::journalPath(m_folder);
        if (!SaveLeftovers::writeJournal(journal, lines)) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + journal;
            discard();
            return false;
        }
    }
    while (!m_order.isEmpty()) {
        const QString target = m_order.first();
        const QString temp = m_pending.value(target);
        killPoint("stage-rename");
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + target;
            discard();
            if (!journal.isEmpty())
                QFile::remove(journal);
            return false;
        }
        m_order.removeFirst();
        m_pending.remove(target);
        folders.insert(QFileInfo(target).absolutePath());
    }
    // The new names reach the disk too.
    for (const QString& folder : folders) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    killPoint("stage-journal");
    if (!journal.isEmpty())
        QFile::remove(journal);
    return true;
}

void StagedWrites::discard()
{
    for (const QString& temp : qAsConst(m_pending))
        QFile::remove(temp);
    m_pending.clear();
    m_order.clear();
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(StagedWrites::pathFor(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray readFileRange(const QString& path, qint64 offset, quint32 size)
{
    QFile file(StagedWrites::pathFor(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (offset < 0 || !file.seek(offset))
        return {};
    return file.read(qint64(size));
}

bool writeWholeFile(const QString& path, const QByteArray& data)
{
    if (t_stage)
        return t_stage->write(path, data);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return false;
    }
    if (file.write(data) != data.size()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        return false;
    }
    return true;
}

bool copyFile(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for reading! ") + source;
        return false;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be read! ") + source;
        return false;
    }
    return writeWholeFile(destination, data);
}

namespace {

// Copies a regular file to a path that does not exist yet, in the kernel
// where it can. A copy that fails part way is removed again.
bool copyNewFile(const QString& source, const QString& target)
{
    killPoint("copy-file");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = in.size();
    qint64 done = 0;
    bool ok = true;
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
        if (out.write(buffer.constData(), n) != n)
            ok = false;
        done += n;
    }
    ok = ok && done >= size && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok)
        out.remove();
    return ok;
}

} // namespace

QString findEntryIgnoringCase(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QString();
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(name)))
        return dir.absoluteFilePath(name);
    const QString wanted = name.toLower();
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.toLower() == wanted)
            return dir.absoluteFilePath(entry);
    }
    return QString();
}

namespace {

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

    void fail(const QString& reason)
    {
        qDebug().noquote() << QStringLiteral("ERROR-") + reason;
        if (error.isEmpty())
            error = reason;
    }
};

// Whether `folder` (canonical) is `ancestor` or lies below it.
bool isSameOrBelow(const QString& folder, const QString& ancestor)
{
    return folder == ancestor || folder.startsWith(ancestor.endsWith(QLatin1Char('/')) ? ancestor
                                                                                      : ancestor + QLatin1Char('/'));
}

bool copyTree(const QString& source, const QString& destination, TreeCopy& state)
{
    if (!QDir().mkpath(destination)) {
        state.fail(QStringLiteral("The folder \"%1\" could not be made.").arg(destination));
        return false;
    }
    bool ok = true;
    const QFileInfoList items =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
                bool loop = false;
                for (const QString& ancestor : qAsConst(state.ancestors))
                    loop = loop || isSameOrBelow(ancestor, resolved);
                if (loop) {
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
            } else if (!copyNewFile(item.absoluteFilePath(), target)) {
                state.fail(QStringLiteral("The file \"%1\" could not be copied.").arg(item.absoluteFilePath()));
                ok = false;
            }
        } else {
            state.fail(QStringLiteral("\"%1\" is no file or folder and cannot be copied.").arg(item.absoluteFilePath()));
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool copyDirectory(const QString& source, const QString& destination, QString* error)
{
    const QFileInfo top(source);
    if (!top.isDir()) {
        if (error)
            *error = QStringLiteral("The folder \"%1\" does not exist.").arg(source);
        return false;
    }
    TreeCopy state;
    state.ancestors.append(top.canonicalFilePath());
    const bool ok = copyTree(source, destination, state);
    if (error)
        *error = state.error;
    return ok;
}

bool verifyDirectoryCopy(const QString& source, const QString& destination)
{
    bool ok = true;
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
        if (info.isSymLink() && !info.exists()) {
            qDebug().noquote() << QStringLiteral("WARNING-Link ") + info.fileName() + QStringLiteral(" points to nothing");
            ok = false;
        } else if (info.isDir()) {
            if (!there.isDir() || there.isSymLink()) {
                qDebug().noquote() << QStringLiteral("WARNING-Directory ") + info.fileName() + QStringLiteral(" does not exist");
                ok = false;
            }
        } else if (!there.exists() || there.isDir() || there.isSymLink()) {
            qDebug().noquote() << QStringLiteral("WARNING-File ") + info.fileName() + QStringLiteral(" does not exist");
            ok = false;
        } else if (there.size() != info.size()) {
            qDebug().noquote() << QStringLiteral("WARNING-File ") + info.fileName() + QStringLiteral(" differs in size");
            ok = false;
        }
    }
    return ok;
}

void setupWorkingDirectory()
{
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    QDir root(workingDir);
    if (workingDir.isEmpty() || !root.exists()) {
        if (workingDir.isEmpty() || !QDir().mkpath(workingDir) || !root.exists()) {
            qDebug().noquote() << QStringLiteral("ERROR-Cannot create working directory.");
            if (workingDir.isEmpty())
                return; // nothing sensible to make the folders below
        }
    }

    const QString instance = QString::number(instanceIndex);
    const QStringList areas = {QStringLiteral("EDITOR"), QStringLiteral("CONVERTER"), QStringLiteral("PRUNER")};
    for (const QString& area : areas) {
        QDir stale(root.filePath(area + QStringLiteral("/workspaces/") + instance));
        if (stale.exists())
            stale.removeRecursively();
    }

    const QStringList folders = {
        QStringLiteral("APP"), QStringLiteral("APP/extensions"), QStringLiteral("APP/resource_packs"),
        QStringLiteral("EDITOR"), QStringLiteral("EDITOR/workspaces"), QStringLiteral("EDITOR/workspaces/") + instance,
        QStringLiteral("CONVERTER"), QStringLiteral("CONVERTER/workspaces"), QStringLiteral("CONVERTER/workspaces/") + instance,
        QStringLiteral("PRUNER"), QStringLiteral("PRUNER/workspaces"), QStringLiteral("PRUNER/workspaces/") + instance,
    };
    for (const QString& folder : folders) {
        if (!root.exists(folder))
            root.mkdir(folder);
    }
}

namespace {

#if defined(__linux__)
// Gives `advice` for the units of `unit` bytes that lie wholly inside the
// range: those at its edges may belong to other allocations (or to the
// neighbouring part) too. Advice only: a kernel that refuses it is harmless.
void adviseWithin(char* data, qint64 size, quintptr unit, int advice)
{
    const quintptr first = (quintptr(data) + unit - 1) & ~(unit - 1);
    const quintptr last = (quintptr(data) + quintptr(size)) & ~(unit - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, advice);
}
#endif

// A buffer of many megabytes that is about to be filled: asks the kernel to
// back it with huge pages where it can.
void adviseHugePages(char* data, qint64 size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHugePage = 2 * 1024 * 1024;
    if (size >= qint64(2 * kHugePage))
        adviseWithin(data, size, kHugePage, MADV_HUGEPAGE);
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
}

// Maps the whole pages of a new buffer at once before it is filled.
// Faulting in a region file's worth of small pages one by one costs more
// than reading it (10 to 40 ms for 13 MB on a virtual machine, against
// about 6 ms this way).
void mapPages(char* data, qint64 size)
{
#if defined(__linux__)
    constexpr int kPopulateWrite = 23; // MADV_POPULATE_WRITE (Linux 5.14); older kernels refuse it, harmlessly
    adviseWithin(data, size, quintptr(sysconf(_SC_PAGESIZE)), kPopulateWrite);
#else
    Q_UNUSED(data)
    Q_UNUSED(size)
#endif
}

} // namespace

void prepareFreshBuffer(char* data, qint64 size)
{
    adviseHugePages(data, size);
    mapPages(data, size);
}

namespace {

#if defined(__linux__)
// Whole files of this size or more are read in kReadParts parts side by
// side: a region file read blocks a conversion's one-at-a-time Load stage,
// and the copy out of the page cache (and the mapping of a new buffer) goes
// several times faster on several cores.
constexpr qint64 kPartedReadBytes = 4 * 1024 * 1024;
constexpr int kReadParts = 4;

// Reads up to `length` bytes at `offset` of the open file `fd`; the count
// read before the end of the file or an error.
qint64 readPart(int fd, char* out, qint64 offset, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = pread(fd, out + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Fills data[0, size) from `fd` in parts, the calling thread taking the
// first; the length of the prefix that was read whole.
qint64 readInParts(int fd, char* data, qint64 size, bool mapFirst)
{
    const qint64 part = ((size + kReadParts - 1) / kReadParts + 4095) & ~qint64(4095);
    const auto lengthOf = [=](int i) { return qBound<qint64>(0, size - i * part, part); };
    qint64 got[kReadParts] = {};
    const auto work = [=, &got](int i) {
        const qint64 offset = i * part;
        const qint64 length = lengthOf(i);
        if (length == 0)
            return;
        if (mapFirst)
            mapPages(data + offset, length);
        got[i] = readPart(fd, data + offset, offset, length);
    };
    runOnWorkerThreads(kReadParts, kReadParts, work);
    qint64 done = 0;
    for (int i = 0; i < kReadParts; ++i) {
        done = i * part + got[i];
        if (got[i] < lengthOf(i))
            break;
    }
    return qMin(done, size);
}
#endif

// Fills `buffer` with the whole file, reusing the buffer's memory where it is
// large enough. False when the file cannot be opened; a read that fails part
// way keeps what was read before the failure, as QFile::readAll does.
bool readWholeFileInto(const QString& path, QByteArray& buffer)
{
    QFile file(StagedWrites::pathFor(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = file.size();
    if (size < 0 || size >= qint64(std::numeric_limits<int>::max()))
        return false;
    const bool fresh = buffer.capacity() < size;
    if (fresh) {
        buffer = QByteArray(int(size), Qt::Uninitialized);
        adviseHugePages(buffer.data(), size);
    }
    buffer.resize(int(size)); // shrinking keeps the allocation
    char* data = buffer.data();
#if defined(__linux__)
    if (size >= kPartedReadBytes && file.handle() >= 0) {
        buffer.resize(int(readInParts(file.handle(), data, size, fresh)));
        return true;
    }
#endif
    if (fresh)
        mapPages(data, size);
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(data + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    buffer.resize(int(done));
    return true;
}

} // namespace

FileCache::CachedFile::~CachedFile()
{
    if (spare && data.capacity() > spare->capacity())
        *spare = std::move(data);
}

FileCache::FileCache(const QString& folder, int budget)
    : m_folder(folder)
    , m_cache(budget)
    , m_missing(kMissingFilesKept)
    , m_budget(budget)
{
}

QString FileCache::absolute(const QString& relativePath) const
{
    // Joined by hand: QDir::filePath takes a name beginning with ':' for an
    // absolute resource path and would drop the folder in front of it.
    return m_folder.path() + QLatin1Char('/') + relativePath;
}

QByteArray FileCache::read(const QString& relativePath, qint64 offset, quint32 size)
{
    if (offset < 0)
        return {};
    if (!m_openPath.isEmpty() && !flush() && m_openPath == relativePath)
        return m_openData.mid(int(qMin<qint64>(offset, m_openData.size())), int(size));
    if (const CachedFile* cached = m_cache.object(relativePath))
        return cached->data.mid(int(qMin<qint64>(offset, cached->data.size())), int(size));
    if (m_missing.contains(relativePath))
        return {};

    const QString path = absolute(relativePath);
    const QFileInfo info(StagedWrites::pathFor(path));
    if (!info.isFile() || info.size() == 0) {
        m_missing.insert(relativePath, new bool(true));
        return {};
    }
    if (info.size() > m_budget)
        return readFileRange(path, offset, size);
    // Room is made before the read: the files that go to make it hand
    // their buffer on to the spare, which the read then fills, so that the
    // files held and the one being read never take more than the budget
    // together (a conversion reads region files of 10 MB and more in turn).
    m_cache.setMaxCost(m_budget - int(info.size()));
    m_cache.setMaxCost(m_budget);

    auto* file = new CachedFile;
    // The spare serves a file of at least half its size, so that a small
    // file does not keep a large buffer alive beyond what the budget counts.
    if (m_spare.capacity() / 2 <= info.size()) {
        file->data = std::move(m_spare);
        m_spare = QByteArray();
    }
    if (!readWholeFileInto(path, file->data) || file->data.isEmpty()) {
        if (file->data.capacity() > m_spare.capacity())
            m_spare = std::move(file->data);
        delete file;
        return {};
    }
    file->spare = &m_spare;
    const QByteArray result = file->data.mid(int(qMin<qint64>(offset, file->data.size())), int(size));
    // The entries it drops to make room hand their buffers on to m_spare.
    m_cache.insert(relativePath, file, file->data.size());
    return result;
}

QByteArray* FileCache::edit(const QString& relativePath, bool create)
{
    m_cache.clear();
    m_missing.clear();
    // An edit that cannot be written back stays open rather than being dropped.
    if (!m_openPath.isEmpty() && m_openPath != relativePath && !flush())
        return nullptr;
    if (m_openPath == relativePath && !m_openPath.isEmpty())
        return &m_openData;

    // The edit fills the spare buffer (what the last edit or a dropped cached
    // file left): a conversion writes region file after region file of much
    // the same size, and memory the process already holds costs far less than
    // fresh pages faulted in one by one as the file grows.
    const QString path = absolute(relativePath);
    if (QFileInfo(StagedWrites::pathFor(path)).isFile()) {
        m_openData = std::move(m_spare);
        m_spare = QByteArray();
        // A short read would be written back as the whole file on flush:
        // an edit opens only what was read to its end.
        const qint64 expected = QFileInfo(StagedWrites::pathFor(path)).size();
        if (!readWholeFileInto(path, m_openData) || m_openData.size() != expected) {
            m_spare = std::move(m_openData);
            m_openData = QByteArray();
            return nullptr;
        }
    } else {
        if (!create)
            return nullptr;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeWholeFile(path, QByteArray()))
            return nullptr;
        m_openData = std::move(m_spare);
        m_spare = QByteArray();
        // Emptied, keeping its allocation (an empty array that has not
        // reserved its room gives it back).
        m_openData.reserve(m_openData.capacity());
        m_openData.resize(0);
    }
    m_openPath = relativePath;
    return &m_openData;
}

bool FileCache::flush()
{
    if (m_openPath.isEmpty())
        return true;
    if (!writeWholeFile(absolute(m_openPath), m_openData))
        return false;
    m_openPath.clear();
    // Its buffer serves the next edit or read.
    if (m_openData.capacity() > m_spare.capacity())
        m_spare = std::move(m_openData);
    m_openData = QByteArray();
    return true;
}

void FileCache::clear()
{
    m_cache.clear();
    m_missing.clear();
    m_spare = QByteArray();
}
