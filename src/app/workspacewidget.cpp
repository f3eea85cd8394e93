#include "app/workspacewidget.h"

#include "app/worldselectiondialog.h"
#include "services/appsettings.h"
#include "widgets/currentpagesize.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/filedialogs.h"
#include "widgets/iconstore.h"
#include "widgets/resources.h"
#include "widgets/menustylesheet.h"
#include "widgets/uiscale.h"
#include "widgets/workspace.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// "Close" and "Save": the same look, a different hover colour.
CustomButton* sidebarButton(QWidget* parent, const char* name, const QString& text, const QString& hoverColor,
                            const QPixmap& pixmap, const QPixmap& hoverPixmap, int spacing)
{
    auto* button = new CustomButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setStyleSheet(QStringLiteral("CustomButton{background-color: #232830; border: ") + scaledCssPx(1)
                          + QStringLiteral(" solid #2c323a; border-radius: ") + scaledCssPx(4) + QStringLiteral("; height:")
                          + scaledCssPx(30) + QStringLiteral(";} CustomButton:hover{background-color: ") + hoverColor
                          + QStringLiteral(";}"));
    setScaledFontSize(button, 10);
    button->setColor(QColor(QStringLiteral("#bfbfbf")));
    button->setIconSize(QSize(16, 16));
    button->setSpacing(int(spacing * uiScale()));
    button->setPixmap(pixmap);
    button->setHoverPixmap(hoverPixmap);
    return button;
}

// A menu icon: the normal and the hovered pixmap at 16 × 16 scaled.
QIcon menuIcon(const QPixmap& normal, const QPixmap& active)
{
    const int side = int(16 * uiScale());
    QIcon icon;
    icon.addPixmap(normal.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QIcon::Normal);
    icon.addPixmap(active.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QIcon::Active);
    return icon;
}

QIcon platformIcon(const char* name)
{
    const QString base = QStringLiteral(":/img/platforms/") + QString::fromLatin1(name);
    return menuIcon(QPixmap(base + QStringLiteral(".png")), QPixmap(base + QStringLiteral("_h.png")));
}

} // namespace

WorkspaceWidget::WorkspaceWidget(bool resizableSidebar, bool fileEntries, QWidget* parent)
    : QSplitter(parent), fileEntries(fileEntries)
{
    initResources();
    const float s = uiScale();
    IconStore* icons = IconStore::instance();
    setObjectName(QStringLiteral("WorkspaceWidget"));

    // Layout spacings and margins are unscaled here; applyDpiToChildren
    // scales them once at the end.
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebarWidget"));
    sidebar->setStyleSheet(QStringLiteral("#sidebarWidget{background-color: #1d2128; border-right: ") + scaledCssPx(1)
                           + QStringLiteral(" solid #2c323a;}"));
    sidebar->setMinimumWidth(int(242 * s));
    sidebar->setMaximumWidth(int(242 * s));
    sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setObjectName(QStringLiteral("sidebarLayout"));
    sidebarLayout->setSpacing(0);
    sidebarLayout->setContentsMargins(0, 0, 1, 0);

    auto* header = new QWidget(sidebar);
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setStyleSheet(QStringLiteral("border-bottom: ") + scaledCssPx(3) + QStringLiteral(" solid #2c323a;"));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(5);
    headerLayout->setContentsMargins(5, 5, 5, 8);
    topRow = new QHBoxLayout;
    topRow->setObjectName(QStringLiteral("topRow"));
    topRow->setSpacing(5);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(5);
    secondRow->setContentsMargins(0, 0, 0, 0);
    headerLayout->addLayout(topRow);
    headerLayout->addLayout(secondRow);
    sidebarLayout->addWidget(header);

    openWorldButton = new CustomButton(header);
    openWorldButton->setObjectName(QStringLiteral("openWorldButton"));
    openWorldButton->setFixedSize(int(30 * s), int(30 * s));
    openWorldButton->setIconSize(QSize(16, 16));
    openWorldButton->setPixmap(icons->add);
    openWorldButton->setHoverPixmap(icons->addHover);
    openWorldButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #232830; border: ") + scaledCssPx(1)
                                   + QStringLiteral(" solid #2c323a; border-radius: ") + scaledCssPx(4)
                                   + QStringLiteral(";} CustomButton:hover{background-color: #2b303b; "
                                                    "border-color: #333942;}"));
    // An icon alone: the tooltip and the accessible name say what it opens.
    openWorldButton->setToolTip(fileEntries ? tr("Open another world or an NBT file beside this one")
                                            : tr("Open another world beside this one"));
    openWorldButton->setAccessibleName(tr("Open"));
    connect(openWorldButton, &QAbstractButton::clicked, this, &WorkspaceWidget::addWorkspaceButton_clicked);
    topRow->addWidget(openWorldButton);

    auto* closeButton = sidebarButton(header, "closeWorkspaceButton", tr("Close"), QStringLiteral("#c04040"),
                                      icons->closeAlt, icons->closeAltHover, 10);
    connect(closeButton, &QAbstractButton::clicked, this, &WorkspaceWidget::closeWorkspaceButton_clicked);
    secondRow->addWidget(closeButton);
    saveButton = sidebarButton(header, "saveWorkspaceButton", tr("Save"), QStringLiteral("#43a975"), icons->save,
                               icons->saveHover, 11);
    connect(saveButton, &QAbstractButton::clicked, this, &WorkspaceWidget::saveWorkspaceButton_clicked);
    secondRow->addWidget(saveButton);

    saveAction = new QAction(tr("Save"), this);
    saveAction->setShortcut(QKeySequence::Save);
    saveAction->setEnabled(true);
    addAction(saveAction);
    connect(saveAction, &QAction::triggered, this, &WorkspaceWidget::saveActionTriggered);

    moduleStack = new QStackedWidget(this);
    moduleStack->setObjectName(QStringLiteral("moduleStack"));
    moduleStack->setMinimumWidth(int(200 * s));
    // A module's least size (the map's with its panels) applies only while
    // that module shows.
    CurrentPageSize::apply(moduleStack);
    darkenStackedWidget();

    addWidget(sidebar);
    addWidget(moduleStack);
    setChildrenCollapsible(false);
    setHandleWidth(0);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    handle(1)->installEventFilter(this);

    applyDpiToWidget(this);
    applyDpiToChildren(this);
    if (resizableSidebar)
        sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
}

void WorkspaceWidget::setWorkspaceComboBox(QComboBox* workspaceComboBox)
{
    topRow->insertWidget(0, workspaceComboBox, 1);
}

void WorkspaceWidget::addToSidebar(QWidget* widget, int stretch)
{
    sidebarLayout->addWidget(widget, stretch);
}

void WorkspaceWidget::addToSidebar(QLayout* layout, int stretch)
{
    sidebarLayout->addLayout(layout, stretch);
}

void WorkspaceWidget::addToStackedWidget(QWidget* widget)
{
    moduleStack->addWidget(widget);
}

void WorkspaceWidget::setStackedWidgetIndex(int index)
{
    moduleStack->setCurrentIndex(index);
}

void WorkspaceWidget::removeStackedWidgetIndex(int index)
{
    QWidget* page = moduleStack->widget(index);
    if (!page)
        return;
    moduleStack->removeWidget(page);
    delete page;
    // Removing page 0 leaves the stack's own choice: there is no page -1.
    if (moduleStack->count() > 0 && index > 0)
        moduleStack->setCurrentIndex(index - 1);
}

void WorkspaceWidget::darkenStackedWidget()
{
    moduleStack->setStyleSheet(QStringLiteral("background-color: #1d2128;"));
}

void WorkspaceWidget::lightenStackedWidget()
{
    moduleStack->setStyleSheet(QStringLiteral("background-color: #232830;"));
}

void WorkspaceWidget::closeWorkspaceButton_clicked()
{
    emit closeWorkspaceEvent();
}

void WorkspaceWidget::saveWorkspaceButton_clicked()
{
    emit saveWorkspaceEvent();
}

void WorkspaceWidget::saveActionTriggered()
{
    emit saveWorkspaceEvent();
}

bool WorkspaceWidget::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && obj == handle(1)) {
        // The sidebar's minimum width (242) wins over the 240 asked for here,
        // so this lands on the narrowest sidebar; the stack takes the rest.
        const int sidebarWidth = int(240 * uiScale());
        int total = 0;
        for (int size : sizes())
            total += size;
        setSizes({sidebarWidth, qMax(0, total - sidebarWidth)});
    }
    return QSplitter::eventFilter(obj, event);
}

void WorkspaceWidget::addWorkspaceButton_clicked()
{
    const float s = uiScale();
    IconStore* icons = IconStore::instance();

    QMenu menu;
    menu.setFixedWidth(int(150 * s));
    menu.setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    MenuStyleSheet sheet;
    sheet.itemPaddingLeft = 30;
    sheet.transparentItems = true;
    sheet.iconPaddingLeft = 10;
    menu.setStyleSheet(sheet.build());
    setStyleSheet(QStringLiteral("QMenu::icon{padding-left: ") + scaledCssPx(10) + QStringLiteral(";}"));

    // Platform numbers follow WorldAccess::Platform.
    struct Entry
    {
        const char* icon;
        QString text;
    };
    const Entry platforms[] = {{"JAVA", tr("Java")},
                               {"BEDROCK", tr("Bedrock")},
                               {"X360", tr("Xbox 360")},
                               {"PS3", tr("PlayStation 3")},
                               {"WIIU", tr("Wii U")}};
    QList<QAction*> platformActions;
    for (const Entry& entry : platforms)
        platformActions << menu.addAction(platformIcon(entry.icon), entry.text);
    QAction* openFileAction = nullptr;
    QAction* newFileAction = nullptr;
    if (fileEntries) {
        const QIcon fileIcon = menuIcon(icons->file, icons->fileHover);
        openFileAction = menu.addAction(fileIcon, tr("Open NBT File..."));
        newFileAction = menu.addAction(fileIcon, tr("New NBT File"));
    }

    const QPoint at = openWorldButton->mapToGlobal(QPoint(0, 0)) + QPoint(int(-120 * s), int(34 * s));
    QAction* chosen = menu.exec(at);
    if (!chosen)
        return;
    const int platform = platformActions.indexOf(chosen);
    if (platform >= 0)
        openWorld(platform);
    else if (chosen == newFileAction)
        emit worldSelected(Workspace::File, Workspace::newFilePath());
    else if (chosen == openFileAction)
        openNbtFile();
}

void WorkspaceWidget::openWorld(int platform)
{
    WorldSelectionDialog dialog(dialogHost(), WorldAccess::Platform(platform), true);
    dialog.setModal(true);
    if (dialog.exec() != 1)
        return;
    const QString path = dialog.selectedWorldPath();
    if (!path.isEmpty())
        emit worldSelected(platform, path);
}

void WorkspaceWidget::openNbtFile()
{
    AppSettings* settings = AppSettings::instance();
    const QString key = QStringLiteral("paths/editorBrowseFile");
    const QString path = FileDialogs::getOpenFileName(this, tr("Select NBT File"), settings->value(key).toString(),
                                                      tr("NBT file (*.nbt *.dat)"));
    if (path.isEmpty())
        return;
    if (settings->value(QStringLiteral("config/rememberPaths"), true).toBool()) {
        settings->setValue(key, QFileInfo(path).absolutePath());
        settings->sync();
    }
    emit worldSelected(Workspace::File, path);
}
