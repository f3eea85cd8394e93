#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "save/worldlock.h"

// Several files of a world changed together: each write() goes to a
// temporary file beside its target, and commit() renames them all in under
// the world's journal (saverules.h). Destruction without commit() removes
// them and leaves every file as it was. Not copyable; one thread at a time.
class StagedWrites
{
public:
    // `world`: a folder, or a save file whose companions "<save>.<x>"
    // change with it; the stage holds its lock while it lives.
    explicit StagedWrites(const QString& world);
    ~StagedWrites() { discard(); }

    // Replaces what was written for `path` before in this stage. Logs
    // "ERROR-File could not be opened for writing! <path>" (something that
    // is no file under the name) or "ERROR-File could not be written! <path>"
    // and returns false when it could not.
    bool write(const QString& path, const QByteArray& data);
    // The file that holds the pending contents of `path`, or `path` when
    // nothing is pending for it.
    QString pathFor(const QString& path) const;

    // Renames every pending file into place, in the order first written,
    // once the world's journal names them. Commits nothing (every pending
    // file goes) when a write failed, the lock is not held, a target is no
    // longer a file, the game holds the world, the journal cannot be
    // written, or a target changed since setWorldAtOpen() (the files are
    // then kept aside). An unfinished journal an earlier commit left is set
    // aside first (SaveLeftovers::setJournalAside), unless nothing is to be
    // renamed. A rename failing half way puts back the files renamed
    // (through hard links); where one cannot be, none is, and the journal
    // stays for the next tidy (changedWorld()). Once done, the unfinished
    // copies of earlier saves stay, superseded: no longer offered. False
    // with error() set unless every file is in place.
    bool commit();
    // Why the stage failed, for the user (the first reason).
    QString error() const { return m_error; }
    // Whether a failed commit() left files of the world replaced.
    bool changedWorld() const { return m_changed; }
    // The files written so far, absolute.
    QStringList files() const { return m_order; }

    // What the world held when it was opened, or after the last save from
    // here (folderState of the world). A commit() that finds a file it
    // replaces changed since moves the pending files to a fresh
    // "<name>_VXLunsaved" folder beside the world (keptAside()).
    // worldState(): the state for the next save, the one given with the
    // files a commit() renamed in as they stand after it (withWritten).
    void setWorldAtOpen(const QStringList& state);
    QStringList worldState() const { return m_worldAtOpen; }
    QString keptAside() const { return m_keptAside; }

private:
    // The steps of commit(), in order; false with error() set.
    bool writeJournal();
    bool renameAll();
    bool putBack(const QStringList& renamed);
    bool keepAside(const QStringList& changed);
    bool refuse(const QString& reason);
    bool fail(const QString& reason);
    // Removes every pending file and second name, then drops from the
    // journal what this stage made that is gone now, and with `renames` its
    // renames, in one write.
    void discard(bool renames = false);

    QHash<QString, QString> m_pending; // absolute target -> temporary file
    QStringList m_order;
    QHash<QString, QString> m_staged; // temporary file -> what it holds
    QHash<QString, QString> m_before; // target -> what it held before the commit (targetState)
    QHash<QString, QString> m_second; // target -> second name of its old contents
    QSet<QString> m_made;             // what the journal lists as made by this stage
    QString m_folder;                 // the world, absolute
    WorldLock m_lock;
    QString m_error;
    QString m_keptAside;
    QStringList m_worldAtOpen;
    QString m_stateBase; // what the state's paths are relative to; empty without a state
    bool m_changed = false;
};
