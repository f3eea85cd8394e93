#pragma once

#include "widgets/unsavedworkquestion.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class CustomComboBox;
class ResizeableStackedWidget;
class WorkspaceWidget;

// What a tool page needs of one open workspace. The tools' workspaces have no
// virtual operation besides their destructor, so the page reaches them through
// this handle; HeldToolWorkspace adapts any workspace type that has
// `bool save()`, `QString worldPath() const` and `QString unsavedWork() const`.
class ToolWorkspace
{
public:
    ToolWorkspace() = default;
    // Deletes the workspace it holds (a running worker stops there).
    virtual ~ToolWorkspace() = default;
    ToolWorkspace(const ToolWorkspace&) = delete;
    ToolWorkspace& operator=(const ToolWorkspace&) = delete;

    // Writes the working copy back; true when the world was written.
    // Runs on the GUI thread and may block it.
    virtual bool save() = 0;
    // The world in use: the working copy once the workspace made one.
    virtual QString worldPath() const = 0;
    // What closing the workspace now would lose, in a few words for the
    // question asked first ("changes to level.dat"); empty when nothing is
    // unsaved. The default has nothing unsaved.
    virtual QString unsavedWork() const { return QString(); }
    // What closing the workspace loses that no save keeps, in a few words
    // ("3 drawn layers"); empty when nothing. The default loses nothing.
    virtual QString closingLoses() const { return QString(); }
    // The files of the world something else changed since it was opened
    // here (Workspace::changedSinceOpen); none by default.
    virtual QStringList changedSinceOpen() { return {}; }
    // Runs `onChange` on `context`'s thread whenever what unsavedWork() or
    // closingLoses() says may have changed, until `context` goes. Nothing
    // by default.
    virtual void watchUnsavedWork(QObject* context, const std::function<void()>& onChange)
    {
        Q_UNUSED(context);
        Q_UNUSED(onChange);
    }
};

namespace toolpage_detail {
template <class W, class = void>
struct HasUnsavedWorkSignal : std::false_type
{
};
template <class W>
struct HasUnsavedWorkSignal<W, std::void_t<decltype(&W::unsavedWorkChanged)>> : std::true_type
{
};
template <class W, class = void>
struct HasClosingLoses : std::false_type
{
};
template <class W>
struct HasClosingLoses<W, std::void_t<decltype(std::declval<const W&>().closingLoses())>> : std::true_type
{
};
} // namespace toolpage_detail

// Owns a W made with new and deletes it with the handle. A W may also have
// `QString closingLoses() const` and a signal `unsavedWorkChanged()`.
template <class W>
class HeldToolWorkspace final : public ToolWorkspace
{
public:
    explicit HeldToolWorkspace(W* workspace) : m_workspace(workspace) {}
    ~HeldToolWorkspace() override { delete m_workspace; }

    bool save() override { return m_workspace->save(); }
    QString worldPath() const override { return m_workspace->worldPath(); }
    QString unsavedWork() const override { return m_workspace->unsavedWork(); }
    QStringList changedSinceOpen() override { return m_workspace->changedSinceOpen(); }
    QString closingLoses() const override
    {
        if constexpr (toolpage_detail::HasClosingLoses<W>::value)
            return m_workspace->closingLoses();
        else
            return QString();
    }
    void watchUnsavedWork(QObject* context, const std::function<void()>& onChange) override
    {
        if constexpr (toolpage_detail::HasUnsavedWorkSignal<W>::value)
            QObject::connect(m_workspace, &W::unsavedWorkChanged, context, onChange);
        else {
            Q_UNUSED(context);
            Q_UNUSED(onChange);
        }
    }
    W* workspace() const { return m_workspace; }

private:
    W* m_workspace;
};

template <class W>
std::unique_ptr<ToolWorkspace> holdToolWorkspace(W* workspace)
{
    return std::unique_ptr<ToolWorkspace>(new HeldToolWorkspace<W>(workspace));
}

// The common page of the editor and the pruner: a stack whose page 0 holds the
// tool's chooser and whose page i + 1 is the WorkspaceWidget of open workspace
// i, and a combo box with one entry (icon and name) per workspace, in opening
// order, that switches between them. The combo box has no place of its own: it
// sits at position 0 of the current view's sidebar top row and has no parent
// while page 0 shows.
//
// A tool derives from it, sets its chooser with setChooser(), connects the
// chooser's worldSelected to addNewWorkspace and sets `factory`. What differs
// between tools (the entry's name and icon, the text posted after a save) are
// the protected virtual hooks below; their defaults serve the five world
// platforms.
//
// The page owns its workspaces and deletes them from the last to the first
// when it is destroyed, before the views go with the stack.
// GUI thread only.
class ToolPage : public QWidget
{
    Q_OBJECT
public:
    // Builds the workspace that fills `view` and opens `worldPath`. It may
    // return null when nothing could be built; the page then drops the view.
    using Factory = std::function<std::unique_ptr<ToolWorkspace>(WorkspaceWidget* view, int platform,
                                                                 const QString& worldPath)>;

    // resizableSidebar, fileEntries: the two flags of every WorkspaceWidget the
    // page builds (the editor passes true, true; the pruner false, false).
    ToolPage(bool resizableSidebar, bool fileEntries, QWidget* parent);
    ~ToolPage() override;

    // Puts the chooser, centred at its own size, into page 0. Call once, from
    // the tool's constructor.
    void setChooser(QWidget* chooser);

    int workspaceCount() const { return int(m_workspaces.size()); }

    // One line per workspace with unsaved work: "<entry name>: <what>".
    QStringList unsavedWork() const;
    // One line per workspace that has what no save keeps: "<entry name>:
    // <what>" ("Farm: 2 drawn layers").
    QStringList closingLoses() const;
    // The worlds of the workspaces with unsaved work that something else
    // changed since they were opened, each named "<prefix><entry name>"
    // ("Pruner, " + "Farm"), as a close question shows them. Reads every
    // such world's files on its save thread, and so may block.
    QList<UnsavedWorkQuestion::ChangedWorld> changedSinceOpen(const QString& prefix);
    // Runs `onChange` on `context`'s thread whenever what unsavedWork() or
    // closingLoses() says may have changed, until `context` goes (for the
    // workspaces open now).
    void watchUnsavedWork(QObject* context, const std::function<void()>& onChange);
    // Saves every workspace that has unsaved work, as its Save button
    // would; true when each of those saves worked (all are tried).
    bool saveUnsavedWork();
    ToolWorkspace* workspaceAt(int index) const;
    // The view of workspace `index`, null outside 0..workspaceCount()-1.
    WorkspaceWidget* viewAt(int index) const;

    ResizeableStackedWidget* stackedWidget;
    CustomComboBox* workspaceComboBox;
    Factory factory;

public slots:
    // Builds a view and its workspace and selects the new entry. A world that
    // is open already (by any path that leads to it) is selected instead.
    void addNewWorkspace(int platform, const QString& worldPath);
    // Closes the workspace of the view that sent the signal (else of the
    // current page): the workspace first, then its entry and its view. Does
    // nothing while a save runs. When the workspace has unsaved work the
    // user is asked first: Save closes only after a save that worked,
    // Discard closes, Cancel keeps it open. When it has only what no save
    // keeps (drawn layers), the question is yes or no; No keeps it open.
    void closeWorkspace();
    // Saves the workspace of the view that sent the signal (else of the
    // current page), showing "Saving..." on its Save button meanwhile.
    void saveWorkspace();
    void workspaceComboBox_changed(int index);

protected:
    // The entry's name: the world's name, "Unknown world name" when it has none.
    virtual QString workspaceName(int platform, const QString& worldPath) const;
    // The platform's picture for Normal and Selected, its "_h" picture for Active.
    virtual QIcon workspaceIcon(int platform) const;
    // Posted after "SUCCESS-" when save() returned true.
    virtual QString savedText(int platform) const;

    // The name of a world as its storage class reads it (platforms 0 to 4),
    // empty when it has none or cannot be read.
    static QString worldName(int platform, const QString& worldPath);
    // The icon of picture base name `picture` (":/img/platforms/<picture>.png").
    static QIcon platformPictureIcon(const QString& picture);

private:
    struct Open
    {
        std::unique_ptr<ToolWorkspace> workspace;
        WorkspaceWidget* view;
        int platform;
        QString world; // the chosen path, canonical (WorldLock::canonicalPath); empty for a new file
    };

    // Index of the workspace open on `world` (canonical), -1 when none.
    int indexOfWorld(const QString& world) const;

    // Index of `view` among the open workspaces, -1 when it is none of them.
    int indexOfView(QObject* view) const;
    // The index the sender of a close or save names: its own view, else the
    // current page's.
    int senderIndex() const;
    void placeComboBox();
    // Runs workspace `index`'s save with "Saving..." on its Save button and
    // posts savedText() when it worked.
    bool saveAt(int index);
    // Asks what closing workspace `index` would lose, if anything: unsaved
    // work (Save, Discard, Cancel; the text follows the workspace while the
    // question is open) or only what no save keeps (Yes, No). True when the
    // close may go on (after a save that worked, for Save).
    bool askBeforeClosing(int index);

    const bool m_resizableSidebar;
    const bool m_fileEntries;
    QWidget* m_chooserPage;
    // True while a workspace's save() runs: the page then closes and saves nothing else.
    bool m_saving = false;
    std::vector<Open> m_workspaces;
};
