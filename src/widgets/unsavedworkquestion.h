#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class QObject;
class SmallDialog;
class QWidget;

// The one question asked before something with unsaved work is closed (a
// workspace, the main window, a converted world): it names what would be
// lost and offers "Save", "Discard" and "Cancel". Closing the box any other
// way answers Cancel. GUI thread only.
namespace UnsavedWorkQuestion {

enum Answer { Save = 0, Discard = 1, Cancel = 2 };

// The box itself, not yet shown (owned by the caller), for `items`, one
// line each ("<where>: <what>"); at most four are listed, then "and <n>
// more". `closing` names what closes ("this workspace", "Voxelry").
SmallDialog* build(QWidget* parent, const QStringList& items, const QString& closing);

// Shows `items` in a box made by build(), for what changed while it is open
// (a prune that ended meanwhile); the box grows where the list needs it.
// No items: the box says that nothing is left unsaved.
void setItems(SmallDialog* dialog, const QStringList& items, const QString& closing);

// Builds the box on dialogHost(), runs it and returns the answer.
Answer ask(const QStringList& items, const QString& closing);

// A world with unsaved work that something else changed since it was
// opened here: `files` as changedSince() gives them, and `where` names the
// world as the question's lines do ("Pruner, Farm"), or is empty when the
// question is about that one world alone.
struct ChangedWorld
{
    QString where;
    QStringList files;
};

// What closing something would lose, as it stands: the work a save keeps
// ("<where>: <what>") and what no save keeps ("<where>: 3 drawn layers").
struct AtStake
{
    QStringList unsaved;
    QStringList loses;
    // The worlds something else changed since they were opened, which no
    // save writes over.
    QList<ChangedWorld> changedSince;
};

// Asks before `closing` closes, by what `atStake` says now:
// - unsaved work: the Save, Discard, Cancel box, which lists the unsaved
//   work and then what no save keeps (", which closing loses"), says which
//   files of which world changed since the open (Cancel is then its
//   default, so that Enter overwrites nothing), and follows
//   both while it is open: `watch(box, refresh)` is to run `refresh`
//   whenever they may have changed, until the box goes;
// - only what no save keeps: the yes or no question `losesTitle`, with
//   the text `losesQuestion` makes of those lines (Yes answers Discard; No and a dismissal Cancel);
// - nothing: no question, Discard.
// The answer is the button pressed; what Save is to save is the caller's.
Answer askBeforeClosing(const std::function<AtStake()>& atStake, const QString& closing,
                        const QString& losesTitle, const std::function<QString(const QStringList&)>& losesQuestion,
                        const std::function<void(QObject*, const std::function<void()>&)>& watch);

} // namespace UnsavedWorkQuestion
