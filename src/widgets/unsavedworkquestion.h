#pragma once

#include <QStringList>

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

} // namespace UnsavedWorkQuestion
