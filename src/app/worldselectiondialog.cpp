#include "app/worldselectiondialog.h"

#include "app/customscrolllistview.h"
#include "app/editionworldlists.h"
#include "app/worldlistmodel.h"
#include "chunk/versioninfo.h"
#include "platform/notifs.h"
#include "services/appsettings.h"
#include "widgets/custombutton.h"
#include "widgets/customscrollarea.h"
#include "widgets/dpilabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/externalopen.h"
#include "widgets/filedialogs.h"
#include "widgets/hintlabel.h"
#include "widgets/iconstore.h"
#include "widgets/namedswitcher.h"
#include "widgets/resources.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString px(double value)
{
    return QString::number(value, 'g', 6) + QStringLiteral("px");
}

// The grey buttons of the top and browse rows.
QString greyButtonSheet(float s, int height)
{
    return QStringLiteral("CustomButton{background: #2d333e; border: ") + px(s * 1)
        + QStringLiteral(" solid #3c424c; border-radius: 4px; height: ") + px(s * height)
        + QStringLiteral(";}CustomButton:hover{background: #363c47; border-color: #474e5a;}");
}

CustomButton* greyButton(QWidget* parent, const char* name, const QString& text, const QPixmap& icon,
                         const QPixmap& hover, int height, int gap, int width)
{
    const float s = uiScale();
    auto* button = new CustomButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(greyButtonSheet(s, height));
    button->setText(text);
    setScaledFontSize(button, 10);
    button->setIconSize(QSize(20, 20));
    button->setTextColor(QColor(QStringLiteral("#bfbfbf")));
    button->setSpacing(int(gap * s));
    button->setPixmap(icon);
    button->setHoverPixmap(hover);
    button->setFixedWidth(int(width * s));
    button->setFixedHeight(int(height * s));
    return button;
}

// Whether the chosen path is a world the edition can open.
bool acceptable(WorldAccess::Platform platform, const QString& path)
{
    const QFileInfo info(path);
    switch (platform) {
    case WorldAccess::JAVA:
        return QFileInfo::exists(path + QStringLiteral("/level.dat"));
    case WorldAccess::BEDROCK:
        return QFileInfo::exists(path + QStringLiteral("/level.dat")) || info.suffix() == QLatin1String("mcworld")
            || info.suffix() == QLatin1String("mctemplate");
    case WorldAccess::X360:
    case WorldAccess::WIIU:
        return true;
    case WorldAccess::PS3:
        return QFileInfo::exists(path + QStringLiteral("/GAMEDATA"))
            || (info.isFile() && info.fileName() == QLatin1String("GAMEDATA"));
    }
    return false;
}

} // namespace

WorldSelectionDialog::WorldSelectionDialog(QWidget* parent, WorldAccess::Platform platform, bool openMode)
    : FramelessDialog(parent, false), platform(platform), openMode(openMode)
{
    initResources();
    const float s = uiScale();
    IconStore* icons = IconStore::instance();

    folderPicker = [](QWidget* owner, const QString& caption, const QString& start) {
        return FileDialogs::getExistingDirectory(owner, caption, start);
    };
    filePicker = [](QWidget* owner, const QString& caption, const QString& start, const QString& filter) {
        return FileDialogs::getOpenFileName(owner, caption, start, filter);
    };

    // The form, in unscaled pixels; scaled as a whole below.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WorldSelectionDialog"));
    resize(520, 660);
    mainWidget = new QWidget(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    mainWidget->setGeometry(0, 0, 520, 660);
    mainWidget->setStyleSheet(QStringLiteral("background-color: #232830;"));
    setWindowTitle(tr("Dialog"));

    const QString edition = editionName(platform);
    const QString title = (openMode ? tr("Open") : tr("Select"))
        + (edition.startsWith(QLatin1Char('X')) ? QStringLiteral(" an ") : QStringLiteral(" a ")) + edition
        + tr(" World");
    initTitleBar(title, QString(), true);

    auto* column = new QVBoxLayout(mainWidget);
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);

    // Top row: sort switcher, game folder, refresh.
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(5);
    topRow->setContentsMargins(5, 5, 5, 0);
    column->addLayout(topRow, 0);
    topRow->addSpacing(int(5 * s));
    topRow->addStretch(1);
    auto* sortLabel = new DPILabel(tr("Sort by:"), mainWidget);
    sortLabel->setFont(scaledFont(QStringLiteral("Lato"), 10, 600));
    sortLabel->setStyleSheet(QStringLiteral("DPILabel{color: #bfbfbf;}"));
    topRow->addWidget(sortLabel);
    topRow->addSpacing(int(5 * s));

    sortSwitcher = new NamedSwitcher(mainWidget);
    sortSwitcher->setObjectName(QStringLiteral("sortSwitcher"));
    sortSwitcher->addOption(tr("Last Played"));
    sortSwitcher->addOption(tr("Name"));
    sortSwitcher->setFontSize(10);
    sortSwitcher->setColor(QColor(QStringLiteral("#56616f")));
    sortSwitcher->setStyleSheet(
        QStringLiteral("NamedSwitcher{background: #1d2128; border: ") + px(s * 1)
        + QStringLiteral(" solid #2c323a; border-radius: ") + px(s * 4) + QStringLiteral("; height: ") + px(s * 28)
        + QStringLiteral(";}CustomButton{background: #2d333e; padding-left: 15px; padding-right: 15px; "
                         "border-radius: ")
        + px(s * 4) + QStringLiteral("; height: ") + px(s * 30)
        + QStringLiteral(";}NamedSwitcher>CustomButton{border: ") + px(s * 1)
        + QStringLiteral(" solid #228bf6; border-width: 1px;}"));
    sortSwitcher->setFixedHeight(int(30 * s));
    connect(sortSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &WorldSelectionDialog::sortSwitcher_indexChanged);
    topRow->addWidget(sortSwitcher);

    if (platform == WorldAccess::JAVA || platform == WorldAccess::BEDROCK) {
        minecraftFolderButton = greyButton(mainWidget, "minecraftFolderButton", tr("Minecraft Folder"),
                                           icons->folder, icons->folderHover, 30, 10, 150);
        connect(minecraftFolderButton, &QAbstractButton::clicked, this,
                &WorldSelectionDialog::minecraftFolderButton_clicked);
        topRow->addWidget(minecraftFolderButton);
    }
    refreshButton = greyButton(mainWidget, "refreshButton", tr("Refresh"), icons->refresh, icons->refreshHover, 30,
                               10, 102);
    connect(refreshButton, &QAbstractButton::clicked, this, &WorldSelectionDialog::refreshButton_clicked);
    topRow->addWidget(refreshButton);

    // The world list.
    worldListView = new CustomScrollListView(mainWidget);
    worldListView->setObjectName(QStringLiteral("worldListView"));
    new CustomScrollArea(worldListView, QColor(QStringLiteral("#5d6876")), 6, 4, QColor(0, 0, 0, 50));
    worldListView->setStyleSheet(QStringLiteral("QListView{background: #1d2128; border: ") + px(s * 1)
                                 + QStringLiteral(" solid #2c323a;}"));
    worldListView->setItemDelegate(new WorldItemDelegate(worldListView));
    worldListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    worldListView->setContextMenuPolicy(Qt::CustomContextMenu);
    worldListView->setMouseTracking(true);
    // Over the list while it is empty: where the worlds were looked for.
    emptyListLabel = makeHintLabel(QString(), QStringLiteral("emptyListLabel"), mainWidget);
    // Room around the text inside the list. A padding of the label's sheet:
    // the sheet's box model replaces contents margins set by hand once the
    // label is polished, which let the text run to the list's edges.
    emptyListLabel->setStyleSheet(emptyListLabel->styleSheet()
                                  + QStringLiteral(" padding: %1 %2;").arg(px(s * 10), px(s * 40)));
    emptyListLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyListLabel->hide();
    auto* listGrid = new QGridLayout;
    listGrid->setContentsMargins(5, 0, 5, 0);
    listGrid->addWidget(worldListView, 0, 0);
    listGrid->addWidget(emptyListLabel, 0, 0);
    column->addLayout(listGrid, 1);

    column->addSpacing(int(5 * s));
    auto* orLabel = new DPILabel(tr("or"), mainWidget);
    orLabel->setFont(scaledFont(QStringLiteral("Lato"), 12, 600));
    orLabel->setStyleSheet(QStringLiteral("DPILabel{color: #bfbfbf;}"));
    orLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(orLabel);
    column->addSpacing(int(5 * s));

    // Browse row.
    auto* browseRow = new QHBoxLayout;
    browseRow->setSpacing(5);
    browseRow->setContentsMargins(10, 0, 10, 0);
    column->addLayout(browseRow);
    browseFolderButton = greyButton(mainWidget, "browseFolderButton", tr("Browse for a World..."), icons->folder,
                                    icons->folderHover, 50, 12, 200);
    browseFileButton = greyButton(mainWidget, "browseFileButton", tr("Browse for a World..."), icons->file,
                                  icons->fileHover, 50, 12, 200);
    connect(browseFolderButton, &QAbstractButton::clicked, this, &WorldSelectionDialog::browseFolderButton_clicked);
    connect(browseFileButton, &QAbstractButton::clicked, this, &WorldSelectionDialog::browseFileButton_clicked);
    browseRow->addStretch(1);
    browseRow->addWidget(browseFolderButton);
    browseRow->addWidget(browseFileButton);
    browseRow->addStretch(1);

    // Bottom pane: preview and the confirming button.
    column->addSpacing(int(20 * s));
    auto* bottomPane = new QWidget(mainWidget);
    bottomPane->setObjectName(QStringLiteral("bottomPane"));
    bottomPane->setStyleSheet(QStringLiteral("QWidget{background: #1d2128;}#bottomPane{border-top: ") + px(s * 1)
                              + QStringLiteral(" solid #2c323a;}"));
    column->addWidget(bottomPane);
    auto* bottomGrid = new QGridLayout(bottomPane);
    bottomGrid->setContentsMargins(10, 10, 10, 10);
    bottomGrid->setSpacing(15);

    previewLabel = new DPILabel(bottomPane);
    previewLabel->setObjectName(QStringLiteral("previewLabel"));
    previewLabel->setFixedSize(int(64 * s), int(64 * s));
    previewLabel->setScaledContents(true);
    bottomGrid->addWidget(previewLabel, 0, 1, 2, 1);

    nameLabel = new ElidedLabel(bottomPane);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFont(scaledFont(QStringLiteral("Lato"), 12, 600));
    nameLabel->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
    nameLabel->setContentsMargins(0, 10, 0, 0);
    nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottomGrid->addWidget(nameLabel, 0, 2);

    pathLabel = new ElidedLabel(bottomPane);
    pathLabel->setObjectName(QStringLiteral("pathLabel"));
    pathLabel->setFont(scaledFont(QStringLiteral("Lato"), 9, 600));
    pathLabel->setStyleSheet(QStringLiteral("color: #56616f;"));
    pathLabel->setContentsMargins(0, 0, 0, 14);
    pathLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bottomGrid->addWidget(pathLabel, 1, 2);

    openWorldButton = new CustomButton(bottomPane);
    openWorldButton->setObjectName(QStringLiteral("openWorldButton"));
    openWorldButton->setCursor(Qt::PointingHandCursor);
    openWorldButton->setStyleSheet(
        QStringLiteral("CustomButton{background: #43a975; border: none; border-radius: ") + px(s * 4)
        + QStringLiteral("; height: ") + px(s * 50) + QStringLiteral("; padding-left: ") + px(s * 30)
        + QStringLiteral("; padding-right: ") + px(s * 30)
        + QStringLiteral(";}CustomButton:hover{background: #5bc790;}CustomButton:disabled{background: #373f49;}"));
    openWorldButton->setText(openMode ? tr("Open World") : tr("Select World"));
    setScaledFontSize(openWorldButton, 12);
    openWorldButton->setTextColor(QColor(QStringLiteral("#5b636b")));
    openWorldButton->setFixedHeight(int(50 * s));
    openWorldButton->setEnabled(false);
    connect(openWorldButton, &QAbstractButton::clicked, this, &WorldSelectionDialog::openWorldButton_clicked);
    bottomGrid->addWidget(openWorldButton, 0, 3, 2, 1);

    selectedItem = nullptr;

    switch (platform) {
    case WorldAccess::JAVA:
        listModel = new JavaWorldListModel;
        browseFileButton->hide();
        break;
    case WorldAccess::BEDROCK:
        listModel = new BedrockWorldListModel;
        browseFolderButton->setText(tr("Browse for a World Folder..."));
        browseFolderButton->setFixedWidth(int(240 * s));
        browseFileButton->setText(tr("Browse for a World File..."));
        browseFileButton->setFixedWidth(int(230 * s));
        break;
    case WorldAccess::X360:
    case WorldAccess::PS3:
    case WorldAccess::WIIU:
        if (platform == WorldAccess::X360)
            listModel = new Xbox360WorldListModel;
        else if (platform == WorldAccess::PS3)
            listModel = new Ps3WorldListModel;
        else
            listModel = new WiiUWorldListModel;
        browseFolderButton->hide();
        browseFileButton->setText(tr("Browse for a World File..."));
        browseFileButton->setFixedWidth(int(230 * s));
        break;
    default:
        // No world source for an unknown platform: nothing to list or browse.
        browseFolderButton->hide();
        browseFileButton->hide();
        orLabel->hide();
        break;
    }

    // Xbox 360 saves are not looked for on this computer (the console keeps
    // them in its own storage): that list stays empty, and sorting or
    // refreshing it would do nothing. Its empty text says to browse instead.
    // An unknown platform has no list at all: nothing to sort or refresh.
    if (platform == WorldAccess::X360 || !listModel) {
        sortLabel->hide();
        sortSwitcher->hide();
        refreshButton->hide();
    }

    if (listModel) {
        worldListView->setModel(listModel->proxy);
        resort();
        showEmptyText();
        connect(worldListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &WorldSelectionDialog::worldListView_selectionChanged);
    }
    connect(worldListView, &QAbstractItemView::doubleClicked, this, &WorldSelectionDialog::worldListView_doubleClicked);
    connect(worldListView, &QWidget::customContextMenuRequested, this,
            &WorldSelectionDialog::worldListView_rightClicked);

    applyDpiToWidget(this);
    applyDpiToChildren(this);
    centerOn(parent);
}

WorldSelectionDialog::~WorldSelectionDialog()
{
    // The view lets go of the proxy before the source that owns it goes,
    // and no selection change reaches this half-destroyed dialog.
    if (QItemSelectionModel* selection = worldListView->selectionModel())
        disconnect(selection, nullptr, this, nullptr);
    worldListView->setModel(nullptr);
    delete listModel;
    listModel = nullptr;
    delete selectedItem;
    selectedItem = nullptr;
}

QString WorldSelectionDialog::selectedWorldPath() const
{
    return selectedItem ? selectedItem->data(WorldRole::Path).toString() : QString();
}

void WorldSelectionDialog::resort()
{
    if (!listModel)
        return;
    listModel->proxy->invalidate();
    listModel->proxy->sort(0, Qt::AscendingOrder);
}

void WorldSelectionDialog::sortSwitcher_indexChanged(int index)
{
    if (!listModel)
        return;
    if (index == 0)
        listModel->proxy->setSortRole(WorldRole::LastPlayed);
    else if (index == 1)
        listModel->proxy->setSortRole(WorldRole::Name);
    resort();
}

void WorldSelectionDialog::minecraftFolderButton_clicked()
{
    QString folder;
    if (platform == WorldAccess::JAVA)
        folder = QFileInfo(AppSettings::javaSavesFolder()).absolutePath();
    else if (platform == WorldAccess::BEDROCK && !AppSettings::bedrockWorldsFolder().isEmpty())
        folder = QFileInfo(AppSettings::bedrockWorldsFolder()).absolutePath();
    if (folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        Notifs::error(tr("The Minecraft folder was not found at %1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    ExternalOpen::open(QUrl::fromLocalFile(folder),
                       tr("No file manager could be opened. The Minecraft folder is at"));
}

void WorldSelectionDialog::refreshButton_clicked()
{
    if (!listModel)
        return;
    listModel->populate();
    resort();
    showEmptyText();
}

void WorldSelectionDialog::showEmptyText()
{
    const bool empty = listModel && listModel->model->rowCount() == 0;
    QString text = empty ? listModel->emptyText() : QString();
    // A folder's path is one long word to the line breaker: a break is
    // allowed after each separator, so that it wraps inside the list rather
    // than running past its edges.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\u200b"));
    emptyListLabel->setText(text);
    emptyListLabel->setVisible(empty);
}

void WorldSelectionDialog::setChoice(QStandardItem* item)
{
    delete selectedItem;
    selectedItem = nullptr;
    updateSelectedWorldPreview();
    if (!item)
        return;
    selectedItem = item;
    updateSelectedWorldPreview();
    openWorldButton->setEnabled(true);
    openWorldButton->setTextColor(Qt::white);
    openWorldButton->repaint();
}

void WorldSelectionDialog::chooseBrowsed(const QString& path, const QString& key)
{
    if (path.isEmpty())
        return;
    worldListView->selectionModel()->clearSelection();
    AppSettings* settings = AppSettings::instance();
    if (settings->value(QStringLiteral("config/rememberPaths"), true).toBool()) {
        settings->setValue(key, QFileInfo(path).absolutePath());
        settings->sync();
    }
    const QFileInfo info(path);
    setChoice(listModel->makeItem(info, true));
    if (selectedItem)
        return;
    // Say why nothing was chosen rather than leave the pane blank.
    nameLabel->setText(info.isDir() ? tr("This folder is not a world") : tr("This file is not a world"));
    pathLabel->setText(QDir::toNativeSeparators(info.absoluteFilePath())
                       + (info.isDir() && (platform == WorldAccess::JAVA || platform == WorldAccess::BEDROCK)
                              ? tr(" holds no level.dat")
                              : tr(" is no %1 save").arg(editionName(platform))));
}

void WorldSelectionDialog::browseFolderButton_clicked()
{
    if (!listModel)
        return;
    QString key;
    QString caption;
    if (platform == WorldAccess::JAVA) {
        key = QStringLiteral("paths/javaWorldBrowse");
        caption = tr("Select Java World Folder");
    } else if (platform == WorldAccess::BEDROCK) {
        key = QStringLiteral("paths/bedrockWorldBrowseFolder");
        caption = tr("Select Bedrock World Folder");
    } else {
        return;
    }
    const QString start = AppSettings::instance()->value(key).toString();
    chooseBrowsed(folderPicker(this, caption, start), key);
}

void WorldSelectionDialog::browseFileButton_clicked()
{
    if (!listModel)
        return;
    QString key;
    QString caption;
    QString filter;
    switch (platform) {
    case WorldAccess::BEDROCK:
        key = QStringLiteral("paths/bedrockWorldBrowseFile");
        caption = tr("Select Bedrock World File");
        filter = tr("Bedrock World file (*.mcworld *.mctemplate)");
        break;
    case WorldAccess::X360:
        key = QStringLiteral("paths/x360WorldBrowseFile");
        caption = tr("Select Xbox 360 World File");
        filter = tr("Xbox 360 world file (*.dat)");
        break;
    case WorldAccess::PS3:
        key = QStringLiteral("paths/ps3WorldBrowseFile");
        caption = tr("Select PlayStation 3 World File");
        filter = tr("PlayStation 3 world file (GAMEDATA)");
        break;
    case WorldAccess::WIIU:
        key = QStringLiteral("paths/wiiuWorldBrowseFile");
        caption = tr("Select Wii U World File");
        filter = tr("Wii U world file (*)");
        break;
    default:
        return;
    }
    const QString start = AppSettings::instance()->value(key).toString();
    chooseBrowsed(filePicker(this, caption, start, filter), key);
}

void WorldSelectionDialog::worldListView_selectionChanged()
{
    if (!listModel)
        return;
    const QModelIndexList chosen = worldListView->selectionModel()->selectedIndexes();
    if (chosen.size() != 1)
        return;
    QStandardItem* item = listModel->model->itemFromIndex(listModel->proxy->mapToSource(chosen.first()));
    if (!item)
        return;
    setChoice(item->clone());
}

void WorldSelectionDialog::worldListView_doubleClicked()
{
    worldListView_selectionChanged();
    openWorldButton_clicked();
}

void WorldSelectionDialog::worldListView_rightClicked(const QPoint& pos)
{
    const float s = uiScale();
    const QModelIndex index = worldListView->indexAt(pos);

    QMenu menu;
    menu.setMinimumWidth(int(150 * s));
    menu.setFont(scaledFont(QStringLiteral("Lato"), 10, 600));
    menu.setStyleSheet(QStringLiteral("QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin: ")
                       + px(s * 15) + QLatin1Char(' ') + px(s * 5)
                       + QStringLiteral(";}QMenu::item{border: none; border-radius: ") + px(s * 4)
                       + QStringLiteral("; padding: ") + px(s * 7) + QLatin1Char(' ') + px(s * 10)
                       + QStringLiteral(";}QMenu::item:selected{background-color: #2e3035; color: white;}"
                                        "QMenu::separator{height: 1px; background: #393b42; margin: ")
                       + px(s * 7) + QLatin1Char(' ') + px(s * 10) + QStringLiteral(";}"));
    const bool onWorld = listModel && index.isValid();
    if (onWorld) {
        menu.addAction(tr("Open World"));
        menu.addAction(tr("Delete World"));
        menu.addSeparator();
    }
    if (!refreshButton->isHidden())
        menu.addAction(tr("Refresh"));
    if (menu.actions().isEmpty())
        return;

    const QAction* picked = menu.exec(worldListView->viewport()->mapToGlobal(pos));
    if (!picked)
        return;
    const QString entry = picked->text();
    if (entry == tr("Refresh")) {
        refreshButton_clicked();
        return;
    }
    if (!onWorld)
        return;
    worldListView->selectionModel()->clearSelection();
    worldListView->selectionModel()->select(index, QItemSelectionModel::Select);
    if (entry == tr("Open World")) {
        if (openWorldButton->isEnabled())
            openWorldButton_clicked();
    } else if (entry == tr("Delete World") && selectedItem) {
        SmallDialog question(this, tr("Delete World"), tr("Do you want to delete this world?"), 1);
        question.setModal(true);
        // Only the "Yes" button answers 0: a dismissed question keeps the world.
        if (question.exec() != 0)
            return;
        listModel->deleteWorld(selectedItem);
        refreshButton_clicked();
        setChoice(nullptr);
    }
}

void WorldSelectionDialog::openWorldButton_clicked()
{
    if (!listModel || !selectedItem)
        return;
    if (!acceptable(platform, selectedWorldPath()))
        return;
    resultCode = 1;
    controls.close();
}

void WorldSelectionDialog::updateSelectedWorldPreview()
{
    if (!selectedItem) {
        previewLabel->setPixmap(QPixmap());
        nameLabel->setText(QString());
        nameLabel->setToolTip(QString());
        pathLabel->setText(QString());
        openWorldButton->setTextColor(QColor(QStringLiteral("#5b636b")));
        openWorldButton->repaint();
        openWorldButton->setEnabled(false);
        return;
    }
    previewLabel->setPixmap(WorldItemDelegate::thumbnail(selectedItem->data(WorldRole::Icon).value<QPixmap>(), uiScale()));
    // A folder a save kept is named by what it is, as its row says it.
    const QString note = selectedItem->data(WorldRole::Note).toString();
    nameLabel->setText(note.isEmpty() ? selectedItem->data(WorldRole::Name).toString() : note);
    nameLabel->setToolTip(selectedItem->data(Qt::ToolTipRole).toString());
    pathLabel->setText(selectedItem->data(WorldRole::Path).toString());
}
