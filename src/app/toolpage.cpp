#include "app/toolpage.h"

#include "app/workspacewidget.h"
#include "platform/notifs.h"
#include "save/worldlock.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dialoghost.h"
#include "widgets/iconstore.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/resources.h"
#include "widgets/uiscale.h"
#include "widgets/unsavedworkquestion.h"
#include "widgets/workspace.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <QGridLayout>
#include <QPixmap>
#include <QVBoxLayout>

ToolPage::ToolPage(bool resizableSidebar, bool fileEntries, QWidget* parent)
    : QWidget(parent), m_resizableSidebar(resizableSidebar), m_fileEntries(fileEntries)
{
    initResources();
    setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    stackedWidget = new ResizeableStackedWidget(nullptr, false);
    grid->addWidget(stackedWidget, 0, 0);

    m_chooserPage = new QWidget;
    auto* chooserLayout = new QVBoxLayout(m_chooserPage);
    chooserLayout->setSpacing(0);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    stackedWidget->addWidget(m_chooserPage);
    stackedWidget->setCurrentIndex(0, true);

    // Lives in no layout: it moves into the top row of whichever view shows.
    workspaceComboBox = new CustomComboBox;
    workspaceComboBox->setFixedHeight(int(30 * uiScale()));
    connect(workspaceComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ToolPage::workspaceComboBox_changed);
}

ToolPage::~ToolPage()
{
    // Workspaces may hold on to their views: they go first, newest first.
    for (auto it = m_workspaces.rbegin(); it != m_workspaces.rend(); ++it)
        it->workspace.reset();
    m_workspaces.clear();
    // The combo box belongs to the page wherever it sits; a view deleted
    // later no longer finds it in its layout.
    workspaceComboBox->disconnect(this);
    delete workspaceComboBox;
    workspaceComboBox = nullptr;
}

void ToolPage::setChooser(QWidget* chooser)
{
    static_cast<QVBoxLayout*>(m_chooserPage->layout())->addWidget(chooser, 1, Qt::AlignCenter);
}

ToolWorkspace* ToolPage::workspaceAt(int index) const
{
    if (index < 0 || index >= workspaceCount())
        return nullptr;
    return m_workspaces[size_t(index)].workspace.get();
}

WorkspaceWidget* ToolPage::viewAt(int index) const
{
    if (index < 0 || index >= workspaceCount())
        return nullptr;
    return m_workspaces[size_t(index)].view;
}

int ToolPage::indexOfWorld(const QString& world) const
{
    for (size_t i = 0; i < m_workspaces.size(); ++i) {
        if (!world.isEmpty() && m_workspaces[i].world == world)
            return int(i);
    }
    return -1;
}

void ToolPage::addNewWorkspace(int platform, const QString& worldPath)
{
    // A world open here already is brought to the front: two workspaces of
    // one world would each save over what the other saved. Any path to it
    // (a link, another spelling) is the same world; a new file is none.
    const QString world = worldPath == Workspace::newFilePath() ? QString() : WorldLock::canonicalPath(worldPath);
    const int open = indexOfWorld(world);
    if (open >= 0) {
        workspaceComboBox->setCurrentIndex(open);
        workspaceComboBox_changed(open);
        return;
    }
    auto* view = new WorkspaceWidget(m_resizableSidebar, m_fileEntries, stackedWidget);
    connect(view, &WorkspaceWidget::closeWorkspaceEvent, this, &ToolPage::closeWorkspace);
    connect(view, &WorkspaceWidget::saveWorkspaceEvent, this, &ToolPage::saveWorkspace);
    connect(view, &WorkspaceWidget::worldSelected, this, &ToolPage::addNewWorkspace);
    stackedWidget->addWidget(view);
    stackedWidget->setCurrentWidget(view);
    placeComboBox();

    // May run a modal wait dialog while the world is copied.
    std::unique_ptr<ToolWorkspace> workspace = factory ? factory(view, platform, worldPath) : nullptr;
    if (!workspace) {
        // Nothing to show in it: back to the page that showed before.
        workspaceComboBox->setParent(nullptr);
        stackedWidget->removeWidget(view);
        stackedWidget->setCurrentIndex(workspaceComboBox->currentIndex() + 1, true);
        placeComboBox();
        delete view;
        return;
    }
    // A console workspace works on a copy in a folder "WORLD", which for a
    // save chosen as its file holds that file alone (a GAMEDATA without the
    // PARAM.SFO beside it, an Xbox 360 save): the save as chosen names it.
    const bool console = platform >= 2 && platform <= 4;
    const QString name = workspaceName(platform, console ? worldPath : workspace->worldPath());
    m_workspaces.push_back(Open{std::move(workspace), view, platform, world});

    // Selecting the entry shows the view again and puts the combo box back.
    workspaceComboBox->addItem(workspaceIcon(platform), name, QVariant());
    workspaceComboBox->setCurrentIndex(workspaceComboBox->count() - 1);
}

void ToolPage::closeWorkspace()
{
    // A save runs an event loop at most; its workspace must outlive it.
    if (m_saving)
        return;
    int i = senderIndex();
    if (i < 0)
        return;
    WorkspaceWidget* view = m_workspaces[size_t(i)].view;

    if (!askBeforeClosing(i))
        return;
    // The question ran an event loop: the entry is found again by its view.
    i = indexOfView(view);
    if (i < 0)
        return;

    // Its destructor stops whatever the workspace still runs.
    m_workspaces[size_t(i)].workspace.reset();
    m_workspaces.erase(m_workspaces.begin() + i);
    // May switch the current entry and so the page at once.
    workspaceComboBox->removeItem(i);
    stackedWidget->removeWidget(view);
    // The combo box chose the same entry, the one before it at the end, or
    // none; the stack follows it (the view closed need not have been shown).
    stackedWidget->setCurrentIndex(workspaceComboBox->currentIndex() + 1, true);
    placeComboBox();
    delete view;
}

bool ToolPage::askBeforeClosing(int i)
{
    ToolWorkspace* workspace = m_workspaces[size_t(i)].workspace.get();
    WorkspaceWidget* view = m_workspaces[size_t(i)].view;
    const QString name = workspaceComboBox->itemText(i);
    // The read and the question run event loops: nothing else may close
    // or save meanwhile.
    m_saving = true;
    // What something else wrote into the world since the open, read once:
    // the question then says that Save writes nothing over it.
    QStringList changed;
    if (!workspace->unsavedWork().isEmpty())
        changed = workspace->changedSinceOpen();
    // What is at stake, as it stands when asked: a prune may end while the
    // question is open, and the question then says what is true.
    auto atStake = [workspace, name, changed] {
        UnsavedWorkQuestion::AtStake stake;
        const QString unsaved = workspace->unsavedWork();
        if (!unsaved.isEmpty())
            stake.unsaved << name + QStringLiteral(": ") + unsaved;
        if (!changed.isEmpty())
            stake.changedSince << UnsavedWorkQuestion::ChangedWorld {QString(), changed};
        const QString loses = workspace->closingLoses();
        if (!loses.isEmpty())
            stake.loses << name + QStringLiteral(": ") + loses;
        return stake;
    };
    auto losesQuestion = [workspace, name](const QStringList&) {
        // Worded to fit one thing lost or several ("1 drawn layer").
        return tr("Closing %1 loses %2, which no save keeps. Close it?").arg(name, workspace->closingLoses());
    };
    auto watch = [workspace](QObject* box, const std::function<void()>& refresh) {
        workspace->watchUnsavedWork(box, refresh);
    };

    const UnsavedWorkQuestion::Answer answer = UnsavedWorkQuestion::askBeforeClosing(
        atStake, tr("this workspace"), tr("Close Workspace"), losesQuestion, watch);
    m_saving = false;
    const int at = indexOfView(view);
    if (at < 0 || answer == UnsavedWorkQuestion::Cancel)
        return false;
    if (answer == UnsavedWorkQuestion::Save && !m_workspaces[size_t(at)].workspace->unsavedWork().isEmpty())
        return saveAt(at);
    return true;
}

void ToolPage::saveWorkspace()
{
    if (m_saving)
        return;
    const int i = senderIndex();
    if (i < 0)
        return;
    saveAt(i);
}

QStringList ToolPage::unsavedWork() const
{
    QStringList lines;
    for (size_t i = 0; i < m_workspaces.size(); ++i) {
        const QString unsaved = m_workspaces[i].workspace->unsavedWork();
        if (!unsaved.isEmpty())
            lines << workspaceComboBox->itemText(int(i)) + QStringLiteral(": ") + unsaved;
    }
    return lines;
}

QStringList ToolPage::closingLoses() const
{
    QStringList lines;
    for (size_t i = 0; i < m_workspaces.size(); ++i) {
        const QString loses = m_workspaces[i].workspace->closingLoses();
        if (!loses.isEmpty())
            lines << workspaceComboBox->itemText(int(i)) + QStringLiteral(": ") + loses;
    }
    return lines;
}

QList<UnsavedWorkQuestion::ChangedWorld> ToolPage::changedSinceOpen(const QString& prefix)
{
    QList<UnsavedWorkQuestion::ChangedWorld> worlds;
    // Each read runs an event loop: no workspace may close or save meanwhile.
    const bool wasSaving = m_saving;
    m_saving = true;
    for (size_t i = 0; i < m_workspaces.size(); ++i) {
        ToolWorkspace* workspace = m_workspaces[i].workspace.get();
        if (workspace->unsavedWork().isEmpty())
            continue;
        const QStringList changed = workspace->changedSinceOpen();
        if (!changed.isEmpty())
            worlds << UnsavedWorkQuestion::ChangedWorld {prefix + workspaceComboBox->itemText(int(i)), changed};
    }
    m_saving = wasSaving;
    return worlds;
}

void ToolPage::watchUnsavedWork(QObject* context, const std::function<void()>& onChange)
{
    for (const Open& open : m_workspaces)
        open.workspace->watchUnsavedWork(context, onChange);
}

bool ToolPage::saveUnsavedWork()
{
    if (m_saving)
        return false;
    bool allSaved = true;
    for (size_t i = 0; i < m_workspaces.size(); ++i) {
        if (!m_workspaces[i].workspace->unsavedWork().isEmpty())
            allSaved = saveAt(int(i)) && allSaved;
    }
    return allSaved;
}

bool ToolPage::saveAt(int i)
{
    CustomButton* button = m_workspaces[size_t(i)].view->saveButton;
    const int platform = m_workspaces[size_t(i)].platform;

    button->setText(tr("Saving..."));
    button->setPixmap(QPixmap());
    button->setHoverPixmap(QPixmap());
    button->repaint();

    const QString pathBefore = m_workspaces[size_t(i)].workspace->worldPath();
    m_saving = true;
    const bool saved = m_workspaces[size_t(i)].workspace->save();
    m_saving = false;
    // A save may give the workspace its first name (a new file saved as).
    const QString pathAfter = m_workspaces[size_t(i)].workspace->worldPath();
    if (pathAfter != pathBefore)
        workspaceComboBox->setItemText(i, workspaceName(platform, pathAfter));

    IconStore* icons = IconStore::instance();
    button->setText(tr("Save"));
    button->setPixmap(icons->save);
    button->setHoverPixmap(icons->saveHover);
    button->repaint();
    if (saved)
        Notifs::success(savedText(platform));
    return saved;
}

void ToolPage::workspaceComboBox_changed(int index)
{
    stackedWidget->setCurrentIndex(index + 1, true);
    placeComboBox();
}

QString ToolPage::workspaceName(int platform, const QString& worldPath) const
{
    const QString name = worldName(platform, worldPath);
    return name.isEmpty() ? tr("Unknown world name") : name;
}

QIcon ToolPage::workspaceIcon(int platform) const
{
    static const char* const pictures[] = {"JAVA", "BEDROCK", "X360", "PS3", "WIIU"};
    if (platform < 0 || platform > 4)
        return QIcon();
    return platformPictureIcon(QLatin1String(pictures[platform]));
}

QString ToolPage::savedText(int) const
{
    return tr("The world has been saved!");
}

QString ToolPage::worldName(int platform, const QString& worldPath)
{
    switch (platform) {
    case 0: return JavaWorld::readSummary(worldPath).name;
    case 1: return BedrockWorld::readSummary(worldPath).name;
    case 2:
    case 3:
    case 4: return ConsoleWorld::readWorldName(worldPath);
    }
    return QString();
}

QIcon ToolPage::platformPictureIcon(const QString& picture)
{
    const QString base = QStringLiteral(":/img/platforms/") + picture;
    const QPixmap normal(base + QStringLiteral(".png"));
    const QPixmap hover(base + QStringLiteral("_h.png"));
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(hover, QIcon::Active, QIcon::Off);
    icon.addPixmap(normal, QIcon::Selected, QIcon::Off);
    return icon;
}

int ToolPage::indexOfView(QObject* view) const
{
    for (size_t i = 0; i < m_workspaces.size(); ++i)
        if (view && m_workspaces[i].view == view)
            return int(i);
    return -1;
}

int ToolPage::senderIndex() const
{
    const int bySender = indexOfView(sender());
    if (bySender >= 0)
        return bySender;
    const int byPage = stackedWidget->currentIndex() - 1;
    return byPage < workspaceCount() ? byPage : -1;
}

void ToolPage::placeComboBox()
{
    workspaceComboBox->setParent(nullptr);
    if (stackedWidget->currentIndex() <= 0)
        return;
    if (auto* view = qobject_cast<WorkspaceWidget*>(stackedWidget->currentWidget())) {
        view->setWorkspaceComboBox(workspaceComboBox);
        // Taking it out of its parent hid it.
        workspaceComboBox->show();
    }
}
