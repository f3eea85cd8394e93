#include "save/linkedparts.h"

#include "save/copymark.h"
#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/replacefolder.h"
#include "save/savejournal.h"
#include "save/wholefile.h"
#include "save/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Renames `from` to `to`: empty, or what the system said.
QString renamed(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(strerror(errno));
}

// Removes what a save of `world` made at `path` (a folder whole, a link as a
// link), if it is there, and then its record. False when it stays.
bool removeMade(const QString& world, const QString& path)
{
    const bool gone = folderAt(path) ? QDir(path).removeRecursively() : !anythingAt(path) || QFile::remove(path);
    if (gone)
        SaveJournal::dropMade(world, path);
    return gone;
}

// The text of the link `path`; empty for none.
QString linkText(const QString& path)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text - 1);
    return length > 0 ? QFile::decodeName(QByteArray(text, int(length))) : QString();
}

bool isLinksEntry(const SaveJournal::Entry& entry)
{
    return entry.kind == QLatin1String("links") || entry.kind == QLatin1String("part");
}

} // namespace

LinkedParts::LinkedParts(const QString& world) : m_world(SaveJournal::cleanPath(world))
{
    const QString real = QFileInfo(m_world).canonicalFilePath();
    QDirIterator it(m_world, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (linkText(it.next()).isEmpty())
            continue;
        const QString target = it.fileInfo().canonicalFilePath();
        if (target.isEmpty() || target == real || target.startsWith(real + QLatin1Char('/')))
            continue;
        m_parts.push_back({it.filePath().mid(m_world.size() + 1), target, QFileInfo(target).isDir()});
    }
    std::sort(m_parts.begin(), m_parts.end(), [](const Part& a, const Part& b) { return a.relative < b.relative; });
}

LinkedParts::~LinkedParts()
{
    if (!m_locks.empty())
        putBack();
}

QString LinkedParts::stage(const QString& staging, const QString& copy)
{
    // A part the new world no longer holds is left as it is.
    const auto notSaved = [&staging](const Part& part) {
        const QFileInfo saved(staging + QLatin1Char('/') + part.relative);
        return !saved.exists() || saved.isSymLink();
    };
    m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(), notSaved), m_parts.end());
    if (m_parts.empty())
        return QString();
    const auto giveUp = [this](const QString& reason) {
        putBack();
        return reason;
    };
    const auto failed = [&giveUp](const Part& part, const QString& why) {
        QString reason = QStringLiteral("\"%1\", where the world's link \"%2\" leads, could not be saved: %3")
                             .arg(QDir::toNativeSeparators(part.target), part.relative, why);
        if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        return giveUp(reason);
    };
    // What an earlier save cut short could not put back keeps its record
    // until it can be: a new record would write over it.
    QStringList waiting;
    for (const SaveJournal::Entry& entry : SaveJournal::read(m_world)) {
        if (entry.kind == QLatin1String("part") && entry.fields.size() == 5 && anythingAt(entry.fields.at(3)))
            waiting << QStringLiteral("\"%1\" (its earlier contents are at \"%2\")")
                           .arg(QDir::toNativeSeparators(entry.fields.at(1)), QDir::toNativeSeparators(entry.fields.at(3)));
    }
    if (!waiting.isEmpty())
        return giveUp(QStringLiteral("An earlier save of this world was cut short and could not put back what its "
                                     "links lead to, since something else stands at %1. Move that away, then save "
                                     "again.")
                          .arg(waiting.join(QStringLiteral(", "))));
    for (const Part& part : m_parts) {
        auto lock = std::make_unique<WorldLock>(part.target, WorldLock::Part);
        if (!lock->held())
            return failed(part, lock->refusal());
        m_locks.push_back(std::move(lock));
    }
    for (Part& part : m_parts) {
        killPoint("link-stage");
        const QString source = staging + QLatin1Char('/') + part.relative;
        QString why;
        if (QFileInfo(source).isDir() != part.folder)
            return failed(part, QStringLiteral("the saved world holds a %1 there")
                                    .arg(part.folder ? QStringLiteral("file") : QStringLiteral("folder")));
        // Known by the id in its name; the user's part once swapped in.
        const QString staged = partPathFor(part.target);
        if (!SaveJournal::addMade(m_world, staged, SaveJournal::nameIdentity()))
            return failed(part, SaveJournal::writeFailure(m_world));
        part.staged = staged;
        if (part.folder) {
            if (!QDir().mkdir(part.staged))
                return failed(part, QStringLiteral("its new copy could not be made"));
            if (!copyDirectory(source, part.staged, &why) || !verifyDirectoryCopy(source, part.staged, &why))
                return failed(part, why.isEmpty() ? QStringLiteral("its new copy could not be verified") : why);
            copyModes(part.target, part.staged);
        } else {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                return failed(part, in.errorString());
            if (writePartFile(part.target, in.readAll(), &why, part.staged).isEmpty())
                return failed(part, why);
        }
        // A file part was written to the disk whole already.
        if ((part.folder && !syncFolder(part.staged, true)) || !syncFolder(QFileInfo(part.target).absolutePath()))
            return failed(part, QStringLiteral("its new copy could not be written to the disk"));
    }
    QList<SaveJournal::Entry> entries = SaveJournal::read(m_world);
    entries.erase(std::remove_if(entries.begin(), entries.end(), isLinksEntry), entries.end());
    entries.append({QStringLiteral("links"), {SaveJournal::relative(m_world, staging),
                                              SaveJournal::relative(m_world, copy), SaveLeftovers::copyId(staging)}});
    for (Part& part : m_parts) {
        part.aside = hiddenPathFor(part.target, "old");
        entries.append({QStringLiteral("part"), {part.relative, part.target, part.staged, part.aside,
                                                 part.folder ? QStringLiteral("d") : QStringLiteral("f")}});
    }
    if (!SaveJournal::write(m_world, entries))
        return giveUp(SaveJournal::writeFailure(m_world));
    m_journal = true;
    // The copy keeps the links as the world has them. Its own copy of a
    // part first goes aside whole, out of the copy, so that a cut here never
    // leaves it half removed in the copy (the staged part stands for it).
    for (const Part& part : m_parts) {
        const QString inCopy = staging + QLatin1Char('/') + part.relative;
        const QByteArray text = QFile::encodeName(linkText(m_world + QLatin1Char('/') + part.relative));
        const QString aside = hiddenPathFor(m_world, "del");
        if (!SaveJournal::addMade(m_world, aside, SaveJournal::nameIdentity()))
            return giveUp(SaveJournal::writeFailure(m_world));
        const bool moved = renamed(inCopy, aside).isEmpty();
        if (!moved || ::symlink(text.constData(), QFile::encodeName(inCopy).constData()) != 0) {
            if (moved)
                renamed(aside, inCopy);
            SaveJournal::dropMade(m_world, aside);
            return giveUp(
                QStringLiteral("The world's link \"%1\" could not be kept in its new copy.").arg(part.relative));
        }
        removeMade(m_world, aside);
    }
    return QString();
}

QString LinkedParts::swapIn()
{
    for (const Part& part : m_parts) {
        killPoint("link-aside");
        QString why = renamed(part.target, part.aside);
        if (why.isEmpty()) {
            killPoint("link-in");
            why = renamed(part.staged, part.target);
        }
        if (why.isEmpty())
            continue;
        qDebug().noquote()
            << QStringLiteral("ERROR-The linked part %1 could not take its place: %2").arg(part.target, why);
        // Said before putBack() empties m_parts, `part` with it.
        const QString said = QStringLiteral("\"%1\", where the world's link \"%2\" leads, could not take its place (%3).")
                                 .arg(QDir::toNativeSeparators(part.target), part.relative, why);
        return said + putBack();
    }
    return QString();
}

bool LinkedParts::finish(const QString& oldWorld)
{
    // The new parts are the user's now. The old ones are recorded before
    // they go, so that a removal cut short is ended by a later tidy.
    for (const Part& part : m_parts) {
        if (anythingAt(part.aside) && !SaveJournal::addMade(m_world, part.aside, SaveJournal::nameIdentity())) {
            qDebug().noquote() << QStringLiteral("ERROR-") + SaveJournal::writeFailure(m_world);
            m_parts.clear();
            m_locks.clear();
            return false;
        }
    }
    if (!oldWorld.isEmpty())
        moveInto(oldWorld, &Part::aside);
    for (const Part& part : m_parts) {
        SaveJournal::dropMade(m_world, part.staged);
        if (!removeMade(m_world, part.aside))
            qDebug().noquote() << QStringLiteral("WARNING-The replaced part could not be removed: ") + part.aside;
    }
    // Nothing is left to put back; the journal ends.
    m_parts.clear();
    putBack();
    return true;
}

QString LinkedParts::putBack()
{
    const QString stuck = returnParts();
    for (const Part& part : m_parts)
        removeMade(m_world, part.staged);
    if (m_journal && stuck.isEmpty())
        SaveJournal::drop(m_world, isLinksEntry);
    m_parts.clear();
    m_journal = false;
    m_locks.clear();
    return stuck;
}

QString LinkedParts::returnParts() const
{
    QStringList stuck;
    for (auto it = m_parts.crbegin(); it != m_parts.crend(); ++it) {
        const Part& part = *it;
        if (!anythingAt(part.aside))
            continue;
        // The new part back under its staged name, the old one in place.
        if (anythingAt(part.target) && !anythingAt(part.staged))
            renamed(part.target, part.staged);
        const QString why =
            anythingAt(part.target) ? QStringLiteral("something is in its place") : renamed(part.aside, part.target);
        if (!why.isEmpty()) {
            stuck << QStringLiteral("\"%1\" is at \"%2\" (%3)")
                         .arg(QDir::toNativeSeparators(part.target), QDir::toNativeSeparators(part.aside), why);
            qDebug().noquote() << QStringLiteral("ERROR-The linked part %1 could not be put back from %2: %3")
                                      .arg(part.target, part.aside, why);
        }
    }
    return stuck.isEmpty() ? QString()
                           : QStringLiteral(" These parts could not be put back: %1.").arg(stuck.join(QStringLiteral("; ")));
}

QStringList LinkedParts::moveInto(const QString& folder, QString Part::*which)
{
    QStringList stuck;
    for (Part& part : m_parts) {
        const QString from = part.*which;
        const QString inFolder = folder + QLatin1Char('/') + part.relative;
        // Only a link is replaced: a folder that holds its own copy of the
        // part, or none (a world half removed), gets no other. Exchanged in
        // one step where the system can (the link then lies under the part's
        // old name), else copied beside the link first: the folder may be on
        // another drive.
        if (!anythingAt(from) || !QFileInfo(inFolder).isSymLink() || exchangeFolders(from, inFolder))
            continue;
        const QString text = linkText(inFolder);
        const QString incoming = partPathFor(inFolder);
        bool arrived = false;
        if (SaveJournal::addMade(m_world, incoming, SaveJournal::nameIdentity())) {
            arrived = part.folder ? QDir().mkdir(incoming) && copyDirectory(from, incoming)
                                        && verifyDirectoryCopy(from, incoming)
                                  : copyFile(from, incoming);
            if (arrived && !exchangeFolders(incoming, inFolder)) {
                // A folder cannot be renamed over a link, which goes first then
                // and comes back if the folder does not arrive.
                if (part.folder)
                    QFile::remove(inFolder);
                arrived = renamed(incoming, inFolder).isEmpty();
                if (!arrived && !anythingAt(inFolder))
                    ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(inFolder).constData());
            }
            // The link exchanged out, or a copy that did not arrive.
            removeMade(m_world, incoming);
        }
        if (arrived)
            continue;
        qDebug().noquote() << QStringLiteral("WARNING-The part %1 of %2 could not go into %3; it stays at %4")
                                  .arg(part.relative, m_world, folder, from);
        SaveJournal::dropMade(m_world, from);
        stuck.append(from);
        (part.*which).clear();
    }
    return stuck;
}

QString LinkedParts::keepIn(const QString& folder)
{
    returnParts();
    const QStringList left = moveInto(folder);
    putBack();
    if (left.isEmpty())
        return QString();
    return QStringLiteral(" The saved parts the world's links lead to could not go into it and stay at \"%1\".")
        .arg(QDir::toNativeSeparators(left.join(QStringLiteral("\", \""))));
}

void LinkedParts::recover(const QString& world)
{
    LinkedParts cut;
    cut.m_world = SaveJournal::cleanPath(world);
    const QString& clean = cut.m_world;
    QStringList links; // the copy as it is made, the name it is to take, its id
    for (const SaveJournal::Entry& entry : SaveJournal::read(clean)) {
        const QStringList& fields = entry.fields;
        if (entry.kind == QLatin1String("links") && fields.size() == 3) {
            links = fields;
        } else if (entry.kind == QLatin1String("part") && fields.size() == 5) {
            const Part part {fields.at(0), fields.at(1), fields.at(4) == QLatin1String("d"), fields.at(2),
                             fields.at(3)};
            // Only names beside the part it is about are ever renamed.
            const QString parent = QFileInfo(part.target).absolutePath();
            if (QDir::isAbsolutePath(part.target) && QFileInfo(part.staged).absolutePath() == parent
                && QFileInfo(part.aside).absolutePath() == parent)
                cut.m_parts.push_back(part);
        }
    }
    if (links.isEmpty())
        return;
    cut.m_journal = true;
    const QString staging = SaveJournal::absolute(clean, links.at(0));
    const QString copy = SaveJournal::absolute(clean, links.at(1));
    const QString& id = links.at(2);
    // The world is the copy when it carries the copy's id (its id file
    // waits for the journal). The world as it stood stays whole under the
    // copy's name (swapped in one step) or set aside under a hidden name.
    if (!id.isEmpty() && SaveLeftovers::copyId(clean) == id) {
        QString oldWorld;
        const QStringList aside = SaveJournal::beside(clean, QStringLiteral("\\.%1\\.(old|del)-[0-9a-fA-F]+"));
        for (const QString& folder : QStringList {copy} + aside) {
            if (oldWorld.isEmpty() && folderAt(folder) && SaveLeftovers::copyId(folder).isEmpty() && holdsWorld(folder))
                oldWorld = folder;
        }
        if (!cut.finish(oldWorld))
            return;
        SaveLeftovers::clearMarker(clean);
        qDebug().noquote() << QStringLiteral("WARNING-A save of %1 cut short after it took the world's place was "
                                             "finished.")
                                  .arg(clean);
        return;
    }
    // A part that cannot be put back leaves everything as it is, for the
    // next open to try again.
    if (!cut.returnParts().isEmpty())
        return;
    // The saved world is complete once the journal is written, under its
    // backup name or still under the name it was made at.
    QString kept;
    if (folderAt(copy)) {
        if (cut.moveInto(copy).isEmpty() && SaveLeftovers::markComplete(copy))
            kept = copy;
    } else if (folderAt(staging) && cut.moveInto(staging).isEmpty()) {
        const QString backup = !copy.isEmpty() && !anythingAt(copy) ? copy : SaveLeftovers::freshBackupName(clean);
        if (SaveLeftovers::markComplete(staging, backup) && QDir().rename(staging, backup)) {
            SaveJournal::dropMade(clean, staging);
            kept = backup;
        } else {
            SaveLeftovers::clearMark(backup);
        }
    }
    cut.putBack();
    qDebug().noquote() << QStringLiteral("WARNING-A save of %1 was cut short; its linked parts were put back%2.")
                              .arg(clean, kept.isEmpty() ? QString() : QStringLiteral(" and its world is kept at ") + kept);
}
