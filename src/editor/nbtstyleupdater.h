#pragma once

// Keeps the style options that the style extensions give the rows of one NBT
// editor page. Every change of the tree asks for a pass (update()); a pass
// runs on the style worker's thread over a copy of the tree, and its result
// is taken only when no request came after it, so the styles shown always
// belong to the current tree. At most one pass runs; requests during a pass
// collapse into one further pass.
//
// The extensions that fail in a pass are left out of its result, which the
// others make; each failure is shown once ("The style extension "<name>"
// failed at line <n> of <file>: …"), and is in the log with the same words.
// When the extensions change (switched on or off, moved, installed,
// removed) a new worker is made and the page restyled; the old worker is
// retired (its pass stops, it ends on its own thread) and whatever it still
// sends is dropped: a pass stopped so is not an error and shows nothing.
//
// No pass starts while a row editor is open (the request waits for it to
// close) or when the file is opened on its own (the context's
// standaloneFile). GUI thread only.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class NBTEditorInterface;
class NBTStyleWorker;
struct NBTStyleResult;
class Tag;

class NBTStyleUpdater : public QObject
{
    Q_OBJECT
public:
    // `editor` must outlive the updater. Makes the worker (and its thread).
    explicit NBTStyleUpdater(NBTEditorInterface* editor);
    // Retires the worker: a running pass stops; nothing waits for it.
    ~NBTStyleUpdater() override;
    NBTStyleUpdater(const NBTStyleUpdater&) = delete;
    NBTStyleUpdater& operator=(const NBTStyleUpdater&) = delete;

    // The message of a pass that could not run at all: the program's own
    // style script did not start, for `reason`.
    static QString scriptErrorMessage(const QString& reason);

    // Fields, in order.
    QHash<Tag*, QStringList> styles; // per tag of the editor's tree; the last successful pass
    NBTStyleWorker* worker = nullptr; // owned; retired when replaced
    NBTEditorInterface* editor = nullptr;
    QString requestId;               // newest request while a pass runs; empty when idle

public slots:
    void update();
    void workerFinished(const NBTStyleResult& result);

private:
    void makeWorker();
    void extensionsChanged();
    // Hands the worker a fresh copy of the editor's tree for `requestId`.
    void startPass();
    void editingChanged();

    // The request the worker is running (the id its result will carry);
    // empty when it runs none.
    QString runningId;
    // update() was called while a row was edited.
    bool deferred = false;
};
