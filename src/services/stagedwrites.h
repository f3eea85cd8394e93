#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Holds back whole-file writes so that several files change together. Each
// write() goes to a temporary file ".<name>.part-<x>" beside its target
// (with the mode of the file it replaces, its bytes on the disk); readers
// that take part in the save read pathFor(target) to see the pending
// contents. commit() renames them all in, in the order first written;
// destruction without commit() removes them and leaves every file as it was.
// Not copyable; one thread at a time.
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

    // Writes the pending contents of `path`, replacing what was written for
    // it before in this stage. Logs "ERROR-File could not be opened for
    // writing! <path>" or "ERROR-File could not be written! <path>" and
    // returns false when it could not; a folder under the name is refused.
    bool write(const QString& path, const QByteArray& data);

    // Renames every pending file into place. False (with an "ERROR-" line)
    // when one could not be renamed; the files not yet renamed are removed.
    bool commit();
    // The files written so far, absolute.
    QStringList files() const { return m_order; }

    // The file that holds the pending contents of `path`, or `path` when
    // nothing is pending for it.
    QString pathFor(const QString& path) const;

private:
    void discard();

    QHash<QString, QString> m_pending; // absolute target -> temporary file
    QStringList m_order;
    QString m_folder; // absolute; empty: no journal
};
