#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class WorldLock;

// The parts of a world folder that its links lead to outside it (a
// "region" folder kept on another drive, a linked file), written by a save
// through a copy as one with the world.
//
// A save first stages each new part beside the part it replaces (a hidden
// ".<name>.part-<hex>" entry, complete, with the part's modes, on the disk)
// and puts the link back into its copy of the world, under the lock of
// each part (WorldLock) as well as the world's; nothing of the user's is
// written then. Only after the save's last check does swapIn() rename each
// part aside (".<name>.old-<hex>") and its new one in; a rename that fails
// puts every part back. The world's journal (SaveJournal) names
// the copy and every part from staging until the save is over, so that a
// save cut short anywhere is ended by the next SaveLeftovers::tidy() of the
// world (recover()): when the copy had already taken the world's place the
// old parts go; otherwise every part is put back and the new ones go into
// the copy, which then stands as the complete world that save made, a
// world of its own (never a link to the live world's parts).
//
// Not copyable; one thread at a time. Destruction without finish() or
// putBack() removes the staged parts that were not swapped in.
class LinkedParts
{
public:
    // Finds the links below `world` (not followed into) that lead outside
    // it to a folder or file.
    explicit LinkedParts(const QString& world);
    ~LinkedParts();
    LinkedParts(const LinkedParts&) = delete;
    LinkedParts& operator=(const LinkedParts&) = delete;

    bool isEmpty() const { return m_parts.empty(); }
    // The links (relative to the world) that lead outside it.
    QStringList links() const;

    // Takes each part's lock, stages the part's new contents from the copy
    // `staging` of the world, writes the journal (naming `copy`, the name
    // the copy will take) and puts each link back into `staging`. An empty
    // string, or why not: then nothing staged stays and the user's parts are
    // as they were.
    QString stage(const QString& staging, const QString& copy);
    // Records in the journal the id the copy carries once it is marked
    // complete (SaveLeftovers::markComplete), which tells the world that
    // copy became.
    void setCopyId(const QString& id);
    // Puts every part that was swapped in back, moves the new parts into
    // `folder` (a copy of the world whose links they replace; each link goes
    // only once its part has arrived) and ends the journal: the saved world
    // is whole there. Returns the new parts that could not go into it, which
    // stay where they are (no longer the program's to remove).
    QStringList keepIn(const QString& folder);
    // Renames every part aside and its new one in. An empty string, or why
    // not (every part is then put back).
    QString swapIn();
    // Once the world took the copy's place: removes the old parts and the
    // journal.
    void finish();
    // Puts every part that was swapped in back, removes the staged ones and
    // the journal. Returns, for the page, the parts that could not be put
    // back (then the journal stays, for the next open to try again); empty
    // when every one was.
    QString putBack();

    // Ends a save of `world` cut short whose journal is beside it, as told
    // above: the saved world, whether it already had its backup name or was
    // still being named, gets its parts and a backup name. The caller holds
    // the world's lock. Returns the copy that holds the saved world now
    // (marked complete again), or an empty string.
    static QString recover(const QString& world);

private:
    struct Part
    {
        QString relative; // the link, relative to the world
        QString target;   // where it leads, absolute and canonical
        QString staged;   // the new part, beside it
        QString aside;    // where the old part goes during the swap
        QString text;     // the link's own text
        bool folder = false;
    };
    bool writeJournal() const;
    // Drops the journal's links and parts, and what it lists as made at the
    // staged names of `swapped` (parts that took their places).
    static void dropJournal(const QString& world, const std::vector<Part>& swapped = {});
    static bool readJournal(const QString& world, QString* copy, QString* staging, QString* id,
                            std::vector<Part>* parts);
    static QString returnParts(const std::vector<Part>& parts);
    // Each with the world whose journal records what it makes or removes.
    static void dropStaged(const QString& world, const std::vector<Part>& parts);
    static void discardOld(const QString& world, const std::vector<Part>& parts);
    // Moves the staged parts into `folder` in place of its links. Returns
    // those that could not go, which are no longer the program's (their
    // staged names are cleared).
    static QStringList moveInto(const QString& world, std::vector<Part>& parts, const QString& folder);

    QString m_world;
    QString m_copy;
    QString m_id;
    QString m_staging; // the copy as it is made, before it takes m_copy
    std::vector<Part> m_parts;
    std::vector<std::unique_ptr<WorldLock>> m_locks;
    bool m_journal = false;
};
