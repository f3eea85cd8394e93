#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class WorldLock;

// The parts of a world that its links lead to outside it (a "region" folder
// on another drive, a linked file), written by a save through a copy as one
// with the world: each new part is staged whole beside the one it replaces
// and swapped in only after the save's last check, under each part's lock as
// well as the world's, and named in the world's journal until the save is
// over. One thread at a time. Destroyed with parts staged and neither
// finished nor put back, it puts them back.
class LinkedParts
{
public:
    // Finds the links below `world` (not followed into) that lead outside
    // it to a folder or file.
    explicit LinkedParts(const QString& world);
    ~LinkedParts();
    LinkedParts(const LinkedParts&) = delete;
    LinkedParts& operator=(const LinkedParts&) = delete;

    // Takes each part's lock, stages its new contents from `staging` (the
    // copy being made, which is to take the name `copy`), journals them with
    // the id the copy carries (which tells, after the swap, that the world is
    // that copy) and puts each link back into `staging`. Empty, or why not:
    // then nothing staged stays and the user's parts are as they were.
    QString stage(const QString& staging, const QString& copy);
    // Renames every part aside and its new one in. Empty, or why not (every
    // part is then put back).
    QString swapIn();
    // Once the world took the copy's place: the old parts go into
    // `oldWorld`, the world as it stood where that stays (in place of its
    // links, so that it is a world of its own), else they are removed; the
    // journal ends. False, with everything as it was for a later tidy to
    // finish, when the journal could not be written.
    bool finish(const QString& oldWorld);
    // Puts every part that was swapped in back, removes the staged ones and
    // ends the journal. Empty, or for the page the parts that could not be
    // put back (the journal then stays for the next open).
    QString putBack();
    // putBack(), with the new parts first moved into `folder`, a copy of the
    // world whose links they replace (a link goes only once its part has
    // arrived), so that the saved world is whole there. Empty, or for the
    // page where the parts that could not go in stay (no longer the program's).
    QString keepIn(const QString& folder);

    // Ends a cut save of `world` from its journal: finished when the copy
    // took the world's place, else every part put back and the saved world,
    // its parts in it, kept under a backup name and marked complete. The
    // caller holds the world's lock.
    static void recover(const QString& world);

private:
    LinkedParts() = default;
    QString returnParts() const;

    struct Part
    {
        QString relative; // the link, relative to the world
        QString target;   // where it leads, absolute and canonical
        bool folder = false;
        QString staged {}; // the new part, beside the target
        QString aside {};  // the old part's name during the swap
    };
    // Moves the parts at `which` (staged, or aside) into `folder`; the
    // paths of those that could not go.
    QStringList moveInto(const QString& folder, QString Part::*which = &Part::staged);

    QString m_world;
    std::vector<Part> m_parts;
    std::vector<std::unique_ptr<WorldLock>> m_locks;
    bool m_journal = false;
};
