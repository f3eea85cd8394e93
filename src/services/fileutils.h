#pragma once

#include <QByteArray>
#include <QCache>
#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

// Whole-file helpers. Paths are absolute or relative to the current folder.
// Nothing here throws; failures are reported by an empty result or false.

// Everything in the file; empty when it cannot be opened.
QByteArray readWholeFile(const QString& path);

// A new buffer of megabytes (one of its own mapping) that is about to be
// filled: backed by huge pages where the system can, and its pages mapped
// in one step rather than faulted in one at a time. Advice only.
void prepareFreshBuffer(char* data, qint64 size);

// Up to `size` bytes from `offset`; empty when the file cannot be opened.
QByteArray readFileRange(const QString& path, qint64 offset, quint32 size);

// Writes through a temporary file in the destination's folder and a rename,
// so a failed write (full disk, no access) leaves the old file intact.
// Logs "ERROR-File could not be opened for writing! <path>" when the file
// cannot be opened. Returns whether the new contents are in place.
bool writeWholeFile(const QString& path, const QByteArray& data);

// The mode a new file gets from this process: 0666 less the process's umask.
int newFileMode();

// Holds back this thread's whole-file writes so that several files change
// together. While a StagedWrites lives on a thread, writeWholeFile there
// writes each file to a temporary file ".<name>.part-<x>" beside it (with the
// mode of the file it replaces, its bytes on the disk), and the reading
// helpers here (readWholeFile, readFileRange, FileCache) read the pending
// contents in its place. commit() renames them all in, in the order first
// written; destruction without commit() removes them and leaves every file
// as it was. One per thread at a time; not copyable.
//
// Given the folder the files belong to (a world), commit() first writes a
// journal of the renames beside it (SaveLeftovers::journalPath) and removes
// it when all are done, so that a commit cut short is finished by the next
// SaveLeftovers::tidy() of that folder: the folder then changes as one.
class StagedWrites
{
public:
    explicit StagedWrites(const QString& folder = QString());
    ~StagedWrites();
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    // Renames every pending file into place. False (with an "ERROR-" line)
    // when one could not be renamed; the files not yet renamed are removed.
    bool commit();
    // The files written so far, absolute.
    QStringList files() const { return m_order; }

    // The file that holds the pending contents of `path` on this thread, or
    // `path` when nothing is pending for it.
    static QString pathFor(const QString& path);

private:
    friend bool writeWholeFile(const QString& path, const QByteArray& data);
    bool write(const QString& path, const QByteArray& data);
    void discard();

    QHash<QString, QString> m_pending; // absolute target -> temporary file
    QStringList m_order;
    QString m_folder; // absolute; empty: no journal
};

// Copies through writeWholeFile; the destination is replaced only once the
// new copy is complete. False when the source cannot be read or the write
// fails. A missing or unreadable source leaves the destination alone.
bool copyFile(const QString& source, const QString& destination);

// Recursive copy, hidden entries included; sub-folders are made with their
// parents. A symbolic link below `source` is copied as what it points to, so
// that the copy holds no link back into the source or anywhere else; a link
// that points to nothing, leads back into a folder that holds it (a loop),
// or leads to a folder another link of this copy led to already is not
// followed and fails the copy. Returns false when `source` is no folder or
// when anything could not be copied (it goes on with the rest); `error`,
// when given, then receives the first reason, naming the entry.
bool copyDirectory(const QString& source, const QString& destination, QString* error = nullptr);

// True when every folder and file below `source` (hidden ones too, linked
// ones as what they point to) exists at the same relative place below
// `destination` as a folder or file that is no link, every file with its
// size. Logs "Directory <name> does not exist", "File <name> does not
// exist", "File <name> differs in size" or "Link <name> points to nothing"
// for each miss.
bool verifyDirectoryCopy(const QString& source, const QString& destination);

// The entry of `folder` named `name`, found by a case-insensitive match when
// no entry is spelled exactly so (names are compared in lower case; among
// several matches the first in sorted order wins). Returns its absolute
// path, or an empty string when nothing matches or `folder` is empty (which
// never means the current folder). `name` is one path component: a name
// with "/" or "\\", and "." or "..", match nothing.
QString findEntryIgnoringCase(const QString& folder, const QString& name);

// Makes the working directory ("paths/workingDir") and its folders, renewing
// this instance's workspace folders. Logs "ERROR! Cannot create working
// directory." when the folder cannot be made, and goes on.
void setupWorkingDirectory();

// Read cache of whole files below one folder, plus one file held in memory
// for editing. Not thread-safe: the owner serialises access. The owner must
// flush() before the folder is copied or closed.
class FileCache
{
public:
    FileCache(const QString& folder, int budget);
    ~FileCache() = default;
    FileCache(const FileCache&) = delete;
    FileCache& operator=(const FileCache&) = delete;

    // Up to `size` bytes from `offset` of the file; flushes an open edit first.
    // A file larger than the budget is read from disk and never cached.
    QByteArray read(const QString& relativePath, qint64 offset, quint32 size);

    // The in-memory bytes of the file for editing, or nullptr when the file is
    // missing and `create` is false (nothing is then recorded). With create, a
    // missing file is made empty on disk first (with its folders).
    QByteArray* edit(const QString& relativePath, bool create);

    // Writes the edited file back. Returns false when that write failed; the
    // edit then stays open so that its bytes are not lost.
    bool flush();

    void clear();

    QString folder() const { return m_folder.absolutePath(); }
    QString openPath() const { return m_openPath; }

    // How many missing files the cache remembers.
    static constexpr int kMissingFilesKept = 64;

private:
    // A cached file. When the cache drops it, its buffer becomes the spare
    // that the next whole-file read fills: a conversion walks region files
    // of much the same size in turn, and refilling memory the process
    // already holds costs far less than mapping fresh pages for each file.
    struct CachedFile
    {
        QByteArray data;
        QByteArray* spare = nullptr;
        ~CachedFile();
    };

    QString absolute(const QString& relativePath) const;

    QDir m_folder;
    QString m_openPath;
    QByteArray m_openData;
    QByteArray m_spare; // declared before m_cache: the entries hand their buffers to it
    QCache<QString, CachedFile> m_cache;
    // Files found missing or empty, most recent last: a conversion asks for
    // the entities file of each chunk's region whether the world has one or
    // not, and looking on disk costs more than the rest of the read. Stale
    // in the same way as the cached files (the owner writes through the
    // cache, which forgets both).
    QCache<QString, bool> m_missing;
    int m_budget;
};
