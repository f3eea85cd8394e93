#include "save/linkedparts.h"

#include "services/foldercopy.h"
#include "services/killpoint.h"
#include "services/replacefolder.h"
#include "save/copymark.h"
#include "save/savejournal.h"
#include "services/wholefile.h"
#include "services/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool partThere(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Renames `from` to `to`: empty, or what the system said.
QString renamePart(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return QString::fromLocal8Bit(strerror(errno));
}

// Removes a file or a whole folder (a link as a link).
bool removePart(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

LinkedParts::LinkedParts(const QString& world) : m_world(QDir::cleanPath(QFileInfo(world).absoluteFilePath()))
{
    const QString real = QFileInfo(m_world).canonicalFilePath();
    if (real.isEmpty())
        return;
    QDirIterator it(m_world, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        const QString target = info.canonicalFilePath();
        char text[4096];
        const ssize_t length = ::readlink(QFile::encodeName(it.filePath()).constData(), text, sizeof text - 1);
        if (target.isEmpty() || length <= 0 || target == real || target.startsWith(real + QLatin1Char('/')))
            continue;
        Part part;
        part.relative = it.filePath().mid(m_world.size() + 1);
        part.target = target;
        part.text = QFile::decodeName(QByteArray(text, int(length)));
        part.folder = QFileInfo(target).isDir();
        m_parts.push_back(part);
    }
    // Always in one order: by the link's path.
    std::sort(m_parts.begin(), m_parts.end(), [](const Part& a, const Part& b) { return a.relative < b.relative; });
}

LinkedParts::~LinkedParts()
{
    putBack();
}

QStringList LinkedParts::links() const
{
    QStringList relative;
    for (const Part& part : m_parts)
        relative.append(part.relative);
    return relative;
}

namespace {

bool isLinksEntry(const SaveJournal::Entry& entry)
{
    return entry.kind == QLatin1String("links") || entry.kind == QLatin1String("part");
}

} // namespace

bool LinkedParts::writeJournal() const
{
    QList<SaveJournal::Entry> entries = SaveJournal::read(m_world);
    entries.erase(std::remove_if(entries.begin(), entries.end(), isLinksEntry), entries.end());
    entries.append({QStringLiteral("links"), {SaveJournal::relative(m_world, m_staging),
                                              SaveJournal::relative(m_world, m_copy), m_id}});
    for (const Part& part : m_parts)
        entries.append({QStringLiteral("part"), {part.relative, part.target, part.staged, part.aside,
                                                 part.folder ? QStringLiteral("d") : QStringLiteral("f")}});
    return SaveJournal::write(m_world, entries);
}

void LinkedParts::dropJournal(const QString& world, const std::vector<Part>& swapped)
{
    // The staged parts that took their places are no longer the program's.
    QSet<QString> staged;
    for (const Part& part : swapped)
        staged.insert(part.staged);
    SaveJournal::drop(world, [&](const SaveJournal::Entry& entry) {
        return isLinksEntry(entry)
               || (entry.kind == QLatin1String("made") && entry.fields.size() == 2
                   && staged.contains(SaveJournal::madePath(world, entry.fields.first())));
    });
}

bool LinkedParts::readJournal(const QString& world, QString* copy, QString* staging, QString* id,
                              std::vector<Part>* parts)
{
    bool found = false;
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        const QStringList& fields = entry.fields;
        if (entry.kind == QLatin1String("links") && fields.size() == 3) {
            found = true;
            *staging = SaveJournal::absolute(world, fields.at(0));
            *copy = SaveJournal::absolute(world, fields.at(1));
            *id = fields.at(2);
        } else if (entry.kind == QLatin1String("part") && fields.size() == 5) {
            Part part;
            part.relative = fields.at(0);
            part.target = fields.at(1);
            part.staged = fields.at(2);
            part.aside = fields.at(3);
            part.folder = fields.at(4) == QLatin1String("d");
            // Only names beside the part it is about are ever renamed.
            const QString parent = QFileInfo(part.target).absolutePath();
            if (QDir::isAbsolutePath(part.target) && QFileInfo(part.staged).absolutePath() == parent
                && QFileInfo(part.aside).absolutePath() == parent)
                parts->push_back(part);
        }
    }
    return found;
}


QString LinkedParts::stage(const QString& staging, const QString& copy)
{
    m_copy = QDir::cleanPath(QFileInfo(copy).absoluteFilePath());
    m_staging = QDir::cleanPath(QFileInfo(staging).absoluteFilePath());
    // A part the new world no longer holds goes with the link; what the
    // link led to stays as it is.
    m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(),
                                 [&staging](const Part& part) {
                                     const QFileInfo saved(staging + QLatin1Char('/') + part.relative);
                                     return !saved.exists() || saved.isSymLink();
                                 }),
                  m_parts.end());
    const auto failed = [this](const Part& part, const QString& why) {
        QString reason = QStringLiteral("\"%1\", where the world's link \"%2\" leads, could not be saved: %3")
                             .arg(QDir::toNativeSeparators(part.target), part.relative, why);
        if (!reason.endsWith(QLatin1Char('.')))
            reason += QLatin1Char('.');
        putBack();
        return reason;
    };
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
        // Known by the id in its name: it becomes the user's part once
        // swapped in. One that could not be made goes with putBack().
        part.staged = partPathFor(part.target);
        SaveJournal::addMade(m_world, part.staged, SaveJournal::nameIdentity());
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
        part.aside = hiddenPathFor(part.target, "old");
        // A file part was written to the disk whole already.
        if ((part.folder && !flushToDisk(part.staged)) || !syncFolder(QFileInfo(part.target).absolutePath()))
            return failed(part, QStringLiteral("its new copy could not be written to the disk"));
    }
    if (m_parts.empty())
        return QString();
    if (!writeJournal()) {
        putBack();
        return QStringLiteral("The file \"%1\" could not be written.")
            .arg(QDir::toNativeSeparators(SaveJournal::path(m_world)));
    }
    m_journal = true;
    // The copy keeps the links as the world has them. Its own copy of a
    // part first goes aside whole, so that a cut here never leaves it half
    // removed under the part's name (the staged part stands for it then).
    for (const Part& part : m_parts) {
        const QString inCopy = staging + QLatin1Char('/') + part.relative;
        const QString aside = hiddenPathFor(inCopy, "del");
        SaveJournal::addMade(m_world, aside, SaveJournal::nameIdentity());
        const bool moved = renamePart(inCopy, aside).isEmpty();
        if (!moved || ::symlink(QFile::encodeName(part.text).constData(), QFile::encodeName(inCopy).constData()) != 0) {
            if (moved)
                renamePart(aside, inCopy);
            SaveJournal::dropMade(m_world, aside);
            const QString reason =
                QStringLiteral("The world's link \"%1\" could not be kept in its new copy.").arg(part.relative);
            putBack();
            return reason;
        }
        if (removePart(aside))
            SaveJournal::dropMade(m_world, aside);
    }
    return QString();
}

void LinkedParts::setCopyId(const QString& id)
{
    m_id = id;
    if (m_journal && !writeJournal())
        qDebug().noquote() << QStringLiteral("WARNING-The journal of the linked parts could not be updated: ")
                                  + SaveJournal::path(m_world);
}

QStringList LinkedParts::moveInto(const QString& world, std::vector<Part>& parts, const QString& folder)
{
    QStringList stuck;
    for (Part& part : parts) {
        if (part.staged.isEmpty() || !partThere(part.staged))
            continue;
        const QString inFolder = folder + QLatin1Char('/') + part.relative;
        const QFileInfo there(inFolder);
        // The folder may still hold its own copy of the part, whole (a save
        // cut before its link was put back, or a part exchanged in before):
        // the staged one is not needed. Else the link in the folder goes
        // only once the part has arrived: in one step where the system can
        // (the link then lies under the staged name), else the part is
        // first copied beside the link (the folder may lie on another drive
        // than the part). What is left under the staged name goes with the
        // staged parts (dropStaged).
        if ((there.exists() && !there.isSymLink()) || (there.isSymLink() && exchangeFolders(part.staged, inFolder)))
            continue;
        const QString incoming = partPathFor(inFolder);
        SaveJournal::addMade(world, incoming, SaveJournal::nameIdentity());
        bool arrived = part.folder ? QDir().mkdir(incoming) && copyDirectory(part.staged, incoming)
                                         && verifyDirectoryCopy(part.staged, incoming)
                                   : copyFile(part.staged, incoming);
        if (arrived && !(there.isSymLink() && exchangeFolders(incoming, inFolder))) {
            // A file takes the link's name in one rename; a folder cannot be
            // renamed over a link, which goes first then and comes back if
            // the folder does not arrive.
            if (there.isSymLink() && part.folder)
                QFile::remove(inFolder);
            arrived = renamePart(incoming, inFolder).isEmpty();
            if (!arrived && !partThere(inFolder))
                ::symlink(QFile::encodeName(part.text).constData(), QFile::encodeName(inFolder).constData());
        }
        // The link exchanged out, or a copy that did not arrive.
        if (!partThere(incoming) || removePart(incoming))
            SaveJournal::dropMade(world, incoming);
        if (arrived)
            continue;
        // The part stays where it is, no longer the program's to remove.
        qDebug().noquote() << QStringLiteral("WARNING-The saved part %1 of %2 could not go into its copy; it stays at %3")
                                  .arg(part.relative, world, part.staged);
        SaveJournal::dropMade(world, part.staged);
        stuck.append(part.staged);
        part.staged.clear();
    }
    return stuck;
}

QStringList LinkedParts::keepIn(const QString& folder)
{
    returnParts(m_parts);
    const QStringList left = moveInto(m_world, m_parts, folder);
    putBack();
    return left;
}

QString LinkedParts::swapIn()
{
    for (const Part& part : m_parts) {
        killPoint("link-aside");
        QString why = renamePart(part.target, part.aside);
        if (why.isEmpty()) {
            killPoint("link-in");
            why = renamePart(part.staged, part.target);
            if (why.isEmpty())
                continue;
            renamePart(part.aside, part.target);
        }
        // putBack() empties m_parts, `part` with it: what is said is taken first.
        const QString target = part.target;
        const QString relative = part.relative;
        const QString problem = putBack();
        qDebug().noquote() << QStringLiteral("ERROR-The linked part %1 could not take its place: %2").arg(target, why);
        return QStringLiteral("\"%1\", where the world's link \"%2\" leads, could not take its place (%3).%4")
            .arg(QDir::toNativeSeparators(target), relative, why, problem);
    }
    return QString();
}

QString LinkedParts::returnParts(const std::vector<Part>& parts)
{
    QStringList stuck;
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const Part& part = *it;
        if (part.aside.isEmpty() || !partThere(part.aside))
            continue;
        // The new part back under its staged name, the old one in place.
        if (partThere(part.target) && !partThere(part.staged))
            renamePart(part.target, part.staged);
        const QString why = partThere(part.target) ? QStringLiteral("something is in its place")
                                                : renamePart(part.aside, part.target);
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

void LinkedParts::dropStaged(const QString& world, const std::vector<Part>& parts)
{
    for (const Part& part : parts) {
        if (!part.staged.isEmpty() && (!partThere(part.staged) || removePart(part.staged)))
            SaveJournal::dropMade(world, part.staged);
    }
}

void LinkedParts::discardOld(const QString& world, const std::vector<Part>& parts)
{
    for (const Part& part : parts) {
        if (part.aside.isEmpty() || !partThere(part.aside))
            continue;
        // Recorded while it goes, so that a removal cut short is ended by
        // a later tidy.
        SaveJournal::addMade(world, part.aside, SaveJournal::nameIdentity());
        if (removePart(part.aside))
            SaveJournal::dropMade(world, part.aside);
        else
            qDebug().noquote() << QStringLiteral("WARNING-The replaced part could not be removed: ") + part.aside;
    }
}

void LinkedParts::finish()
{
    discardOld(m_world, m_parts);
    dropJournal(m_world, m_parts);
    m_parts.clear();
    m_journal = false;
    m_locks.clear();
}

QString LinkedParts::putBack()
{
    const QString stuck = returnParts(m_parts);
    dropStaged(m_world, m_parts);
    // A part that could not be put back keeps the journal, for the next
    // open to try again.
    if (m_journal && stuck.isEmpty())
        dropJournal(m_world);
    m_parts.clear();
    m_journal = false;
    m_locks.clear();
    return stuck;
}

QString LinkedParts::recover(const QString& world)
{
    const QString clean = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    QString copy;
    QString id;
    QString staging;
    std::vector<Part> parts;
    if (!readJournal(clean, &copy, &staging, &id, &parts))
        return QString();
    // The world is the copy when it carries the copy's id (its id file
    // waits for the journal).
    if (!id.isEmpty() && SaveLeftovers::copyId(clean) == id) {
        // The copy took the world's place: the save is over but for the
        // old parts.
        discardOld(clean, parts);
        dropJournal(clean, parts);
        SaveLeftovers::clearMarker(clean);
        qDebug().noquote() << QStringLiteral("WARNING-A save of %1 cut short after it took the world's place was "
                                             "finished.")
                                  .arg(clean);
        return QString();
    }
    const QString stuck = returnParts(parts);
    if (!stuck.isEmpty())
        return QString();
    // The saved world, complete once the journal is written: under its
    // backup name, or still under the name it was made at. Its parts go
    // into it, so that it is a world of its own with no link to the live
    // world's parts, and it is offered as the save that did not finish.
    const auto isFolder = [](const QString& path) {
        const QFileInfo info(path);
        return !path.isEmpty() && info.isDir() && !info.isSymLink();
    };
    const QString folder = isFolder(copy) ? copy : isFolder(staging) ? staging : QString();
    // What the save made inside the copy (its own copy of a part, set aside
    // for the link) goes first: once the copy is renamed, the journal's
    // record would no longer find it there.
    for (const QPair<QString, QString>& made : SaveJournal::made(clean)) {
        if (!folder.isEmpty() && made.first.startsWith(folder + QLatin1Char('/'))
            && made.second == SaveJournal::nameIdentity() && removePart(made.first))
            SaveJournal::dropMade(clean, made.first);
    }
    QString kept;
    if (!folder.isEmpty() && moveInto(clean, parts, folder).isEmpty()) {
        if (folder == copy) {
            if (SaveLeftovers::markComplete(copy))
                kept = copy;
        } else {
            // The name the journal gave it, unless something took it since.
            const QFileInfo named(copy);
            const QString backup = !copy.isEmpty() && !named.exists() && !named.isSymLink()
                                       ? copy
                                       : SaveLeftovers::freshBackupName(clean);
            if (SaveLeftovers::markComplete(staging, backup) && QDir().rename(staging, backup)) {
                SaveJournal::dropMade(clean, staging);
                kept = backup;
            } else {
                SaveLeftovers::clearMark(backup);
            }
        }
    }
    dropStaged(clean, parts);
    dropJournal(clean);
    qDebug().noquote() << QStringLiteral("WARNING-A save of %1 was cut short; its linked parts were put back%2.")
                              .arg(clean, kept.isEmpty() ? QString() : QStringLiteral(" and its world is kept at ") + kept);
    return kept;
}
