#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "services/writestage.h"

class WorldLock;

// Holds back whole-file writes so that several files change together. Each
// write() goes to a temporary file ".<name>.part-<x>" beside its target
// (with the mode of the file it replaces, its bytes on the disk); readers
// that take part in the save read pathFor(target) to see the pending
// contents. commit() renames them all in, in the order first written;
// destruction without commit() removes them and leaves every file as it was.
// Not copyable; one thread at a time.
//
// Given the world the files belong to (a folder, or a save file whose
// companions "<save>.<x>" change with it), the stage holds the world's lock
// (WorldLock) while it lives, and commit() first writes a journal of the
// renames beside it (SaveJournal), with what each target was before and
// what each new file holds (size and digest), once the new files' names are
// durable, and removes it when all are done, so that a commit cut short is
// finished by the next SaveLeftovers::tidy() of that world: the world then
// changes as one. Once a commit is done, the copies earlier saves left
// unfinished beside the world are superseded (they stay). A journal an
// earlier commit left that could not be finished does not stop a commit
// that renames something: its files are kept aside first
// (SaveLeftovers::setJournalAside) and the folder is named on the page. A
// commit with nothing to rename leaves it for the next tidy.
class StagedWrites : public WriteStage
{
public:
    // `token`: the world's lock when the caller holds it (WorldLock::tokenOr).
    explicit StagedWrites(const QString& folder = QString(), const WorldLock* token = nullptr);
    ~StagedWrites() override;
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    // Writes the pending contents of `path`, replacing what was written for
    // it before in this stage. Logs "ERROR-File could not be opened for
    // writing! <path>" or "ERROR-File could not be written! <path>" and
    // returns false when it could not; a folder under the name is refused.
    bool write(const QString& path, const QByteArray& data) override;

    // Renames every pending file into place. Commits nothing, and removes
    // every pending file, when a write failed, a target is no longer a file,
    // the world's lock is not to be had (another instance holds it, or it
    // cannot be made: error() says which) or the journal cannot be written.
    // When a rename fails after others were done, those are put back (the
    // replaced files through second names, hard links made before the
    // first rename); where one cannot be (the file system has no links),
    // none is, and the journal and the files not yet renamed stay for the
    // next SaveLeftovers::tidy() to finish.
    // False with error() set whenever not every file is in place.
    bool commit();
    // Why the stage failed, for the user (the first reason); empty while
    // nothing failed. A failure that left files replaced says so and what
    // comes of it; changedWorld() tells the two apart.
    QString error() const { return m_error; }
    // Whether a failed commit() left files of the world replaced (renamed
    // in and not put back): false while every file is as it was.
    bool changedWorld() const { return m_changed; }
    // The files written so far, absolute.
    QStringList files() const { return m_order; }

    // What the world held when it was opened here, or after the last save
    // from here (folderState of the folder given at construction). commit()
    // then compares each file it replaces with it right before it writes:
    // when one changed since (the game or another window saved it), nothing
    // is written over the world, every pending file goes to a fresh
    // "<name>_VXLunsaved" folder beside it at its relative path (keptAside())
    // and error() says so. For a save file the state is its and its
    // companions' (folderState of the file), kept aside by their names.
    void setWorldAtOpen(const QStringList& state);
    // Where a commit() that met a changed world kept the pending files;
    // empty otherwise.
    QString keptAside() const { return m_keptAside; }

    // The file that holds the pending contents of `path`, or `path` when
    // nothing is pending for it.
    QString pathFor(const QString& path) const override;

    // Called before each rename of commit() with the count of files renamed
    // so far and the target, for tests that put something in a rename's way.
    // Set it while no commit runs; {} resets it.
    static void setRenameHookForTesting(const std::function<void(int, const QString&)>& hook);
    // Makes commit() find no hard links (false), as on a file system that
    // has none, or use them again (true). Set it while no commit runs.
    static void setHardLinksForTesting(bool available);

private:
    // Removes every pending file; with `renames`, the journal's renames go too.
    void discard(bool renames = false);
    // Drops from the journal what this stage made that is gone now (and,
    // with `renames`, its renames) in one write.
    void forget(bool renames = false);
    bool fail(const QString& reason);
    // The targets that changed since setWorldAtOpen()'s state, relative to
    // the world; empty without a state.
    QStringList changedTargets() const;
    // Moves every pending file into a fresh "<name>_VXLunsaved" folder.
    void keepAside();

    QHash<QString, QString> m_pending; // absolute target -> temporary file
    QStringList m_order;
    QHash<QString, QString> m_staged; // absolute target -> what its temporary file holds
    QSet<QString> m_made;             // what the journal lists as made by this stage
    QString m_folder; // absolute; empty: no journal
    std::unique_ptr<WorldLock> m_ownLock;
    const WorldLock* m_lock = nullptr; // with m_folder: the token or m_ownLock
    QString m_error;
    QString m_keptAside;
    QStringList m_worldAtOpen;
    // What the state's and the kept files' paths are relative to; empty
    // while there is no state to compare with.
    QString m_stateBase;
    bool m_changed = false;
};
