#include "main/mainwindow.h"

#include "app/debugwidget.h"
#include "app/settingswidget.h"
#include "app/startwidget.h"
#include "app/startuptidyworker.h"
#include "converter/converterwidget.h"
#include "converter/converterworkspace.h"
#include "converter/step4widget.h"
#include "editor/editorwidget.h"
#include "extensions/extensionswidget.h"
#include "pruner/prunerwidget.h"
#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"
#include "services/appversion.h"
#include "services/discordpresence.h"
#include "services/workingdirectory.h"
#include "platform/notifs.h"
#include "save/saveleftovers.h"
#include "widgets/custombutton.h"
#include "widgets/customscrollarea.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/notificationwidget.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"
#include "widgets/unsavedworkquestion.h"
#include "widgets/wheelguard.h"
#include "world/xmemcodecloader.h"

#include <QEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QSplitter>
#include <QVBoxLayout>

// The window's form: the central widget and, inside it, the main widget that
// the title bar's frame takes below the bar.
class Ui_MainWindow
{
public:
    QWidget* centralwidget = nullptr;
    QWidget* mainWidget = nullptr;

    void setupUi(QMainWindow* window)
    {
        if (window->objectName().isEmpty())
            window->setObjectName(QStringLiteral("MainWindow"));
        window->resize(1000, 700);
        centralwidget = new QWidget(window);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        centralwidget->setStyleSheet(QString());
        mainWidget = new QWidget(centralwidget);
        mainWidget->setObjectName(QStringLiteral("mainWidget"));
        mainWidget->setGeometry(QRect(0, 0, 1000, 700));
        mainWidget->setStyleSheet(QStringLiteral("#mainWidget{background: #1d2027; margin: 0px;}"));
        window->setCentralWidget(centralwidget);
        window->setWindowTitle(QStringLiteral("Voxelry"));
    }
};

namespace {

const QString kRememberGeometry = QStringLiteral("config/rememberGeometry");
const QString kWindowGeometry = QStringLiteral("config/windowGeometry");
const QString kScaleFactor = QStringLiteral("config/scaleFactor");
const QString kShowDebugLog = QStringLiteral("config/showDebugLog");
const QString kDebugLogPosition = QStringLiteral("config/debugLogPosition");

constexpr quint32 kGeometryMagic = 0x1D9D0CB;
// The debug log's least size, unless the window leaves it less room (see
// updateDebugLog).
const QSize kLogMinimum(250, 150);
// The height the log below keeps where it gives up room to the page shown
// (two lines): see MainWindow::fitPagesMinimum.
constexpr int kLogYieldedHeight = 40;
// The handle between the pages and the log, unscaled: wide enough to take
// hold of and drag.
constexpr int kLogHandle = 6;

QPointer<MainWindow> s_instance;

QString px(float value)
{
    return QString::number(value, 'g', 6);
}

// Tooltips and menus of the whole application, sizes scaled.
QString applicationStyleSheet(float s)
{
    // A tooltip's text keeps a margin inside its box, and the box an edge
    // against the dark pages behind it.
    return QStringLiteral("QToolTip{background-color: #1e1f23; color: white; border: 1px solid #393b42;"
                          " padding: %3px %5px;}"
                          "QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin-left: %1px;"
                          " margin-right: %1px; margin-top: %2px; margin-bottom: %2px;}"
                          "QMenu::item{border: none; border-radius: %3px; padding-left: %4px; padding-right: %4px;"
                          " padding-top: %5px; padding-bottom: %5px;}"
                          "QMenu::item:selected{background-color: #2e3035; color: white;}"
                          "QMenu::separator{height: 1px; background-color: #393b42; margin-left: %4px;"
                          " margin-right: %4px; margin-top: %5px; margin-bottom: %5px;}")
        .arg(px(5 * s), px(15 * s), px(4 * s), px(10 * s), px(7 * s));
}

} // namespace

int screenOfSavedGeometry(const QByteArray& geometry)
{
    if (geometry.size() < 4)
        return -1;
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    stream >> magic;
    if (magic != kGeometryMagic)
        return -1;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> major >> minor;
    if (major < 1 || major > 3)
        return -1;
    QRect frame;
    QRect normal;
    qint32 screen = -1;
    stream >> frame >> normal >> screen;
    if (stream.status() != QDataStream::Ok)
        return -1;
    return screen;
}

QRect clientRectOfSavedGeometry(const QByteArray& geometry, bool* maximized)
{
    if (maximized)
        *maximized = false;
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (magic != kGeometryMagic || major < 1 || major > 3)
        return QRect();
    QRect frame;
    QRect normal;
    qint32 screen = -1;
    quint8 isMaximized = 0;
    quint8 isFullScreen = 0;
    stream >> frame >> normal >> screen >> isMaximized >> isFullScreen;
    if (stream.status() != QDataStream::Ok)
        return QRect();
    QRect client = normal;
    if (major >= 3) {
        qint32 screenWidth = 0;
        QRect restored;
        stream >> screenWidth >> restored;
        if (stream.status() == QDataStream::Ok && restored.isValid() && !isMaximized && !isFullScreen)
            client = restored;
    }
    if (maximized)
        *maximized = isMaximized != 0;
    return client.isValid() ? client : QRect();
}

void restoreWindowGeometry(QWidget* window, const QByteArray& geometry)
{
    bool maximized = false;
    QRect rect = clientRectOfSavedGeometry(geometry, &maximized);
    if (!rect.isValid())
        return;
    // On the screen that holds the rectangle's top left (the title bar),
    // else on the primary one; never larger than the screen.
    QScreen* screen = QGuiApplication::screenAt(rect.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        rect.setSize(rect.size().boundedTo(available.size()));
        if (!available.contains(rect.topLeft()))
            rect.moveCenter(available.center());
    }
    // The client rectangle as it was: a frameless window has no frame whose
    // offset QWidget::restoreGeometry would add again at every start.
    window->setGeometry(rect);
    if (maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

float dpiScaleFor(qreal logicalDpi)
{
    const float scale = float(logicalDpi / 96.0);
    return scale < 1.0f ? 1.0f : scale;
}

float userScaleFor(int scaleIndex)
{
    switch (scaleIndex) {
    case 1: return 1.25f;
    case 2: return 1.5f;
    case 3: return 1.75f;
    case 4: return 2.0f;
    default: return 1.0f;
    }
}

void initUiScale(int screen, int scaleIndex)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    qreal dpi;
    if (screen >= 0 && screen < screens.size())
        dpi = screens.at(screen)->logicalDotsPerInchX();
    else
        dpi = QApplication::desktop()->logicalDpiX();
    setUiScaleFactors(dpiScaleFor(dpi), userScaleFor(scaleIndex));
}

MainWindow* MainWindow::instance()
{
    if (!s_instance) {
        auto* window = new MainWindow();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    }
    return s_instance;
}

MainWindow::MainWindow() : FramelessMainWindow(nullptr), ui(new Ui_MainWindow)
{
    // First of all, so that a page built below that opens a dialog (or a
    // workspace that asks a question) has this window as the parent.
    s_instance = this;
    setDialogHost(this);

    // Our own LZX codec stands behind the library's operations whether or
    // not the library file is present; the status is not needed here.
    XMemCodecLoader::load(QStringLiteral("XnaNative.dll"));

    QSettings* settings = AppSettings::instance();
    int screen = -1;
    if (settings->value(kRememberGeometry, false).toBool())
        screen = screenOfSavedGeometry(settings->value(kWindowGeometry).toByteArray());
    initUiScale(screen, settings->value(kScaleFactor, 0).toInt());
    const float s = uiScale();

    ui->setupUi(this);
    initTitleBar(QStringLiteral("VOXELRY"), QStringLiteral(":/img/icons/LOGO.png"));
    // The title bar names the window by its caption text; the window keeps
    // its own title.
    setWindowTitle(QStringLiteral("Voxelry"));
    QApplication::setFont(scaledFont(QStringLiteral("Lato"), 10));
    qApp->setStyleSheet(applicationStyleSheet(s));
    // Where the program's start did not install it already.
    WheelGuard::install();
    setAttribute(Qt::WA_DeleteOnClose);

    auto* mainGrid = new QGridLayout(ui->mainWidget);
    mainGrid->setSpacing(0);
    mainGrid->setContentsMargins(0, 0, 0, 0);

    splitter = new QSplitter(ui->mainWidget);
    splitter->setOrientation(settings->value(kDebugLogPosition, 0).toInt() == 0 ? Qt::Vertical : Qt::Horizontal);
    // The handle: the colour of the pages' edges, lighter under the
    // pointer (a border would add to its width).
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle{background-color: #2c323a;}"
                                           "QSplitter::handle:hover{background-color: #3c424c;}"));
    mainGrid->addWidget(splitter, 0, 0);

    auto* mainArea = new QWidget(splitter);
    mainArea->setObjectName(QStringLiteral("mainArea"));
    auto* mainRow = new QHBoxLayout(mainArea);
    mainRow->setSpacing(0);
    mainRow->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(mainArea);

    auto* tabsWidget = new QWidget(mainArea);
    tabsColumn = tabsWidget;
    tabsWidget->setObjectName(QStringLiteral("tabsWidget"));
    tabsWidget->setAttribute(Qt::WA_StyledBackground);
    tabsWidget->setStyleSheet(QStringLiteral("#tabsWidget{background-color: #1d2128; border-right: ") + px(1 * s)
                              + QStringLiteral("px solid #2c323a;}"));
    mainRow->addWidget(tabsWidget);
    auto* column = new QVBoxLayout(tabsWidget);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 1, 0);

    const IconStore* icons = IconStore::instance();
    tabButtonEditor = addTabButton(QStringLiteral("NBT Editor"), QColor(QStringLiteral("#2dc273")), 34,
                                   icons->logoEditor, icons->logoEditorHover, false);
    tabButtonEditor->setObjectName(QStringLiteral("tabButtonEditor"));
    connect(tabButtonEditor, &QAbstractButton::clicked, this, &MainWindow::tabButtonEditor_clicked);
    tabButtonConverter = addTabButton(QStringLiteral("Converter"), QColor(QStringLiteral("#3263f0")), 34,
                                      icons->logoConverter, icons->logoConverterHover, false);
    tabButtonConverter->setObjectName(QStringLiteral("tabButtonConverter"));
    connect(tabButtonConverter, &QAbstractButton::clicked, this, &MainWindow::tabButtonConverter_clicked);
    tabButtonPruner = addTabButton(QStringLiteral("Pruner"), QColor(QStringLiteral("#d54e47")), 34,
                                   icons->logoPruner, icons->logoPrunerHover, false);
    tabButtonPruner->setObjectName(QStringLiteral("tabButtonPruner"));
    connect(tabButtonPruner, &QAbstractButton::clicked, this, &MainWindow::tabButtonPruner_clicked);
    tabButtonExtensions = addTabButton(QStringLiteral("Extensions"), QColor(QStringLiteral("#fff")), 24,
                                       icons->extensions, icons->extensionsHover, true);
    tabButtonExtensions->setObjectName(QStringLiteral("tabButtonExtensions"));
    connect(tabButtonExtensions, &QAbstractButton::clicked, this, &MainWindow::tabButtonExtensions_clicked);
    tabButtonSettings = addTabButton(QStringLiteral("Settings"), QColor(QStringLiteral("#fff")), 24, icons->settings,
                                     icons->settingsHover, true);
    tabButtonSettings->setObjectName(QStringLiteral("tabButtonSettings"));
    connect(tabButtonSettings, &QAbstractButton::clicked, this, &MainWindow::tabButtonSettings_clicked);

    column->addWidget(tabButtonEditor);
    column->addWidget(tabButtonConverter);
    column->addWidget(tabButtonPruner);
    column->addStretch(1);
    column->addWidget(tabButtonExtensions);
    column->addWidget(tabButtonSettings);

    auto* versionLabel = new DPILabel(tabsWidget);
    versionLabel->setObjectName(QStringLiteral("versionLabel"));
    versionLabel->setFont(scaledFont(QStringLiteral("Lato"), 8));
    versionLabel->setStyleSheet(QStringLiteral("color: #9eaec2"));
    versionLabel->setFixedHeight(int(30 * s));
    versionLabel->setTextFormat(Qt::PlainText);
    versionLabel->setText(appVersion);
    versionLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(versionLabel, 0, Qt::AlignCenter);

    currentTab = 0;
    setCheckedProperty(tabButtonEditor, true);

    // The pages scroll when the screen has not the room a page asks for, so
    // that no page makes the window larger than the screen.
    pagesScroll = new QScrollArea(mainArea);
    pagesScroll->setObjectName(QStringLiteral("pagesScroll"));
    pagesScroll->setFrameShape(QFrame::NoFrame);
    auto* pageBars = new CustomScrollArea(pagesScroll, QColor(QStringLiteral("#4a5261")), 6, 2, Qt::transparent);
    // Almost always the page fits: its bars show only when it does not, and
    // lie over the page's edge rather than taking room from it.
    for (QScrollBar* bar : {pageBars->horizontalBar(), pageBars->verticalBar()}) {
        bar->hide();
        connect(bar, &QScrollBar::rangeChanged, bar, [bar](int minimum, int maximum) {
            bar->setVisible(maximum > minimum);
        });
    }
    pagesScroll->viewport()->setAutoFillBackground(false);
    pagesScroll->installEventFilter(this);
    pages = new ResizeableStackedWidget(nullptr, false);
    pages->setObjectName(QStringLiteral("pages"));
    pagesScroll->setWidget(pages);
    pagesScroll->setWidgetResizable(true);
    mainRow->addWidget(pagesScroll, 1);

    editorWidget = new EditorWidget(pages);
    pages->addWidget(editorWidget);
    converterWidget = new ConverterWidget(pages);
    pages->addWidget(converterWidget);
    prunerWidget = new PrunerWidget(pages);
    pages->addWidget(prunerWidget);

    setupWorkingDirectory();
    // What saves cut short left is tidied on the save thread, each thing
    // under its world's lock, once the event loop runs.
    startupTidy = new StartupTidyWorker();
    QMetaObject::invokeMethod(startupTidy, "start", Qt::QueuedConnection);
    ExtensionsManager* extensions = ExtensionsManager::instance();
    extensions->loadExtensions();
    auto* extensionsWidget = new ExtensionsWidget();
    extensions->extensionsWidget = extensionsWidget;
    pages->addWidget(extensionsWidget);

    settingsWidget = new SettingsWidget(pages);
    connect(settingsWidget, &SettingsWidget::updateDebugLog, this, &MainWindow::updateDebugLog);
    pages->addWidget(settingsWidget);
    fitPagesMinimum();
    pages->installEventFilter(this);

    overlayLayout = new QGridLayout();
    overlayLayout->setSpacing(0);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    mainGrid->addLayout(overlayLayout, 0, 0);

    startWidget = new StartWidget();
    overlayLayout->addWidget(startWidget);
    connect(startWidget, &StartWidget::tabChosen, this, &MainWindow::handleTabChosen);

    // The widget itself is never shown and has no parent (the destructor
    // deletes it); its banner layout joins the grid, which then owns it, and
    // the banners float over the pages.
    notificationWidget = new NotificationWidget();
    mainGrid->addLayout(notificationWidget->outerLayout, 0, 0);

    debugWidget = new DebugWidget();
    m_logLeast = kLogMinimum;
    debugWidget->setMinimumSize(m_logLeast);
    splitter->addWidget(debugWidget);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(int(kLogHandle * s));
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    debugWidget->setVisible(settings->value(kShowDebugLog, false).toBool());
    // A shown log takes its room from the pages' share of the screen.
    fitPagesMinimum();
    // The banners float over the pages, never over the log.
    notificationWidget->keepClearOf(debugWidget);
    // Nor over the tabs, whose clicks they would take.
    notificationWidget->keepRightOf(tabsColumn);
    splitter->installEventFilter(this);
    connect(splitter, &QSplitter::splitterMoved, this, &MainWindow::logHandleMoved);

    // Every descendant once. The stacks hold their hidden pages without a
    // parent, so those are scaled here as well; a page or layout that scaled
    // itself carries the mark and is left alone.
    applyDpiToChildren(this);
    QList<QWidget*> detached;
    for (int i = 0; i < pages->count(); ++i)
        detached << pages->widget(i);
    for (int i = 0; i < startWidget->stack()->count(); ++i)
        detached << startWidget->stack()->widget(i);
    for (QWidget* page : detached) {
        applyDpiToWidget(page);
        applyDpiToChildren(page);
    }
    // The first size never reaches past a small screen.
    resize(size().boundedTo(availableScreenSize()));
}

MainWindow::~MainWindow()
{
    // The registry's pointer clears only in QObject's destructor, after the
    // pages and their workspaces are gone; nothing torn down below may take
    // this half-destroyed window as a dialog parent.
    setDialogHost(nullptr);
    delete startupTidy;
    startupTidy = nullptr;
    // The manager outlives the window: it must not keep our page.
    ExtensionsManager* extensions = ExtensionsManager::instance();
    if (extensions->extensionsWidget && extensions->extensionsWidget == pages->widget(3))
        extensions->extensionsWidget = nullptr;
    // Before the widget tree goes: the banner layout it points to belongs
    // to the grid, which the tree deletes.
    delete notificationWidget;
    notificationWidget = nullptr;
    XMemCodecLoader::unload();
    QSettings* settings = AppSettings::instance();
    if (settings->value(kRememberGeometry, true).toBool()) {
        settings->setValue(kWindowGeometry, saveGeometry());
        settings->sync();
    }
    delete ui;
}

QStringList MainWindow::unsavedWork() const
{
    return toolLines(false);
}

QStringList MainWindow::closingLoses() const
{
    return toolLines(true);
}

QStringList MainWindow::toolLines(bool lostOnClose) const
{
    QStringList lines;
    for (const QString& line : lostOnClose ? editorWidget->closingLoses() : editorWidget->unsavedWork())
        lines << QStringLiteral("NBT Editor, ") + line;
    for (const QString& line : lostOnClose ? prunerWidget->closingLoses() : prunerWidget->unsavedWork())
        lines << QStringLiteral("Pruner, ") + line;
    if (ConverterWorkspace* conversion = converterWidget->step4->workspace) {
        const QString line = lostOnClose ? conversion->closingLoses() : conversion->unsavedWork();
        if (!line.isEmpty())
            lines << QStringLiteral("Converter: ") + line;
    }
    return lines;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A question already open (a second close while it runs) answers for both.
    if (m_askingToClose) {
        event->ignore();
        return;
    }
    // Asked as closing each tab would ask, once for all of them: what is
    // at stake is said as it stands while the question is open (a prune or
    // a conversion that ends meanwhile). The worlds something else wrote
    // into since they were opened are read once, before the question (a
    // read that runs an event loop, as the question does: a second close
    // meanwhile is answered by this one): it then says that Save writes
    // nothing over them, and Enter cancels.
    m_askingToClose = true;
    QList<UnsavedWorkQuestion::ChangedWorld> changed = editorWidget->changedSinceOpen(QStringLiteral("NBT Editor, "));
    changed += prunerWidget->changedSinceOpen(QStringLiteral("Pruner, "));
    auto atStake = [this, changed] {
        UnsavedWorkQuestion::AtStake stake;
        stake.unsaved = unsavedWork();
        stake.loses = closingLoses();
        stake.changedSince = changed;
        return stake;
    };
    auto losesQuestion = [](const QStringList& lines) {
        return QStringLiteral("Closing Voxelry loses what no save keeps:\n\u2022 ")
               + lines.join(QStringLiteral("\n\u2022 ")) + QStringLiteral("\nClose it all the same?");
    };
    auto watch = [this](QObject* box, const std::function<void()>& refresh) {
        editorWidget->watchUnsavedWork(box, refresh);
        prunerWidget->watchUnsavedWork(box, refresh);
        if (ConverterWorkspace* conversion = converterWidget->step4->workspace) {
            connect(conversion, &ConverterWorkspace::conversionFinished, box, refresh);
            connect(conversion, &ConverterWorkspace::switchedToSaveMode, box, refresh);
        }
    };
    const UnsavedWorkQuestion::Answer answer = UnsavedWorkQuestion::askBeforeClosing(
        atStake, QStringLiteral("Voxelry"), QStringLiteral("Close Voxelry"), losesQuestion, watch);
    bool close = answer != UnsavedWorkQuestion::Cancel;
    if (answer == UnsavedWorkQuestion::Save) {
        // Every save is tried, so that one failure does not keep the others
        // from being written; the window stays while anything failed.
        const bool editorSaved = editorWidget->saveUnsavedWork();
        const bool prunerSaved = prunerWidget->saveUnsavedWork();
        ConverterWorkspace* conversion = converterWidget->step4->workspace;
        const bool conversionSaved =
            !conversion || conversion->unsavedWork().isEmpty() || conversion->saveBeforeClosing();
        close = editorSaved && prunerSaved && conversionSaved;
    }
    m_askingToClose = false;
    if (!close) {
        event->ignore();
        return;
    }
    FramelessMainWindow::closeEvent(event);
}

CustomButton* MainWindow::addTabButton(const QString& text, const QColor& accent, int iconSide,
                                       const QPixmap& normal, const QPixmap& second, bool secondOnHover)
{
    const float s = uiScale();
    auto* button = new CustomButton();
    button->setStyleSheet(QStringLiteral("CustomButton[checked=\"true\"]{background-color: #16181e;}"));
    button->setFixedSize(int(70 * s), int(64 * s));
    button->setText(text);
    setScaledFontSize(button, 7);
    button->setTextColor(QColor(QStringLiteral("#9eaec2")));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setPixmap(normal);
    if (secondOnHover) {
        button->setHoverPixmap(second);
        button->setSpacing(int(7 * s));
    } else {
        button->setCheckedPixmap(second);
    }
    button->setCheckable(true);
    button->setOrientation(Qt::Vertical);
    button->setIndicatorVisible(true);
    button->setIndicatorColor(accent);
    button->setIndicatorAlignment(Qt::AlignLeft);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void MainWindow::fitPagesMinimum(bool force)
{
    // Only the page on display is inside the stack's layout: the stack asks
    // for that page's least size and no other's, so every page keeps its
    // own layout whatever another page needs.
    QSize least;
    if (QWidget* page = pages->currentWidget()) {
        // A page not shown yet has its style sheets' sizes only once polished.
        page->ensurePolished();
        least = pages->minimumSizeHint().expandedTo(page->minimumSize());
    }
    // Widths hardly change with what a page shows: the window is as wide
    // as the widest page asks, so that no tab chosen in a window made
    // narrow scrolls sideways.
    for (int i = 0; i < pages->count(); ++i) {
        if (QWidget* page = pages->widget(i)) {
            page->ensurePolished();
            least.setWidth(qMax(least.width(), qMax(page->minimumSizeHint().width(), page->minimumSize().width())));
        }
    }
    // Wrapped text needs more height the narrower the page is: the page on
    // display asks for the height its text needs at the width it has.
    if (pages->hasHeightForWidth()) {
        const int width = qMax(least.width(), pagesScroll->viewport()->width());
        least.setHeight(qMax(least.height(), pages->heightForWidth(width)));
    }
    // The window asks for no more than the screen holds; beyond that the
    // page scrolls.
    least = least.boundedTo(pagesRoom(availableScreenSize()));
    QSize floor = least;
    if (isVisible()) {
        // Nor does its height ever grow by itself: a page that comes to ask
        // for more (a conversion that shows its statistics) scrolls, and
        // the window keeps the least height it had, so that it can still
        // be made as small. A tab chosen or the log placed sets the page's
        // least height where the window holds it. (The log gives up its
        // own room where the pages' width leaves it too little.)
        const int room = pagesRoom(size()).height();
        const int before = m_pagesFloor;
        if (!force || least.height() > room)
            floor.setHeight(qMin(qMin(least.height(), before), room));
    }
    // The pruner needs more than its least height to show a layer card and
    // the Prune button without scrolling. There the log below gives up part
    // of its own least height, down to two lines: the main area's least
    // (the pages' or the tab column's) grows by as much as the log's
    // shrinks, so the window's least size stays what it was, and at the
    // smallest window the page has the room.
    m_logYield = 0;
    int pagesHeight = floor.height();
    if (debugWidget && !debugWidget->isHidden() && splitter->orientation() == Qt::Vertical
        && pages->currentWidget() == prunerWidget) {
        const int wanted = prunerWidget->extraHeightWanted();
        const int mainLeast =
            qMax(floor.height(), tabsColumn->minimumSizeHint().expandedTo(tabsColumn->minimumSize()).height());
        if (wanted > 0)
            m_logYield = qBound(0, least.height() + wanted - mainLeast,
                                qMax(0, m_logLeast.height() - kLogYieldedHeight));
        if (m_logYield > 0)
            pagesHeight = mainLeast + m_logYield;
    }
    m_pagesFloor = floor.height();
    // With the log on the right, the pages hold only the width the page on
    // display needs, so that the log can be widened into the rest; the
    // window still keeps the widest page's width as its least (the
    // splitter's), and a tab whose page needs more takes it back from the
    // log.
    int pagesWidth = floor.width();
    const bool logRight = debugWidget && !debugWidget->isHidden() && splitter->orientation() == Qt::Horizontal;
    // Only pages whose own least width is all they need (the settings and
    // the extension lists, which wrap): a map's panels ask the window for
    // more than their page's least width tells.
    QWidget* shown = pages->currentWidget();
    if (logRight && shown && (shown == settingsWidget || shown == pages->widget(3))) {
        if (QWidget* page = shown)
            pagesWidth = qMin(pagesWidth, qMax(pages->minimumSizeHint().width(),
                                               qMax(page->minimumSizeHint().width(), page->minimumSize().width())));
    }
    m_pagesSpare = floor.width() - pagesWidth;
    pagesScroll->setMinimumSize(pagesWidth, pagesHeight);
    if (debugWidget)
        debugWidget->setMinimumSize(m_logLeast.width(), m_logLeast.height() - m_logYield);
    int splitterLeast = 0;
    if (m_pagesSpare > 0) {
        const int hint = splitter->minimumSizeHint().width();
        splitterLeast = hint + m_pagesSpare;
        // While the log is being placed its least size is not fitted to the
        // window yet: the window does not grow for it meanwhile.
        if (m_placingLog && splitter->isVisible())
            splitterLeast = qMin(splitterLeast, qMax(hint, splitter->width()));
    }
    splitter->setMinimumWidth(splitterLeast);
    // Fits the pages to the viewport again now that their least size changed.
    pagesScroll->setWidgetResizable(true);
}

QSize MainWindow::availableScreenSize() const
{
    const QWindow* handle = windowHandle();
    const QScreen* screen = handle && handle->screen() ? handle->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

QSize MainWindow::pagesRoom(const QSize& outer) const
{
    // Around the pages: the window's margins, the title bar above and the
    // tab column on the left, and the log's usual least size beside them
    // where it is shown.
    const QMargins margins = contentsMargins();
    int width = outer.width() - margins.left() - margins.right() - tabsColumn->minimumSizeHint().width();
    int height = outer.height() - margins.top() - margins.bottom()
        - (controls.titleBar ? controls.titleBar->height() : 0);
    if (debugWidget && !debugWidget->isHidden()) {
        const int handleWidth = int(kLogHandle * uiScale());
        if (splitter->orientation() == Qt::Vertical)
            height -= kLogMinimum.height() + handleWidth;
        else
            width -= kLogMinimum.width() + handleWidth;
    }
    return QSize(qMax(0, width), qMax(0, height));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == pages && event->type() == QEvent::LayoutRequest)
        || (watched == pagesScroll && event->type() == QEvent::Resize))
        fitPagesMinimum();
    if (watched == splitter && event->type() == QEvent::Resize)
        fitLog(false);
    return FramelessMainWindow::eventFilter(watched, event);
}

void MainWindow::chooseTab(int tab, int page, CustomButton* button, const char* details)
{
    if (currentTab != tab) {
        pages->setCurrentIndex(page, true);
        // Shown, the page's minimum is exact; the window's least size
        // follows it where the window holds it.
        fitPagesMinimum(true);
        // A log on the right takes back the width it was given, as far as
        // this page leaves it.
        if (debugWidget && !debugWidget->isHidden())
            fitLog(false);
    }
    for (CustomButton* b : {tabButtonEditor, tabButtonConverter, tabButtonPruner, tabButtonExtensions,
                            tabButtonSettings})
        setCheckedProperty(b, b == button);
    currentTab = tab;
    if (details) {
        DiscordPresence* presence = m_presence ? m_presence : DiscordPresence::instance();
        presence->updateActivity(QByteArray(details));
    }
    notificationWidget->updateLayout(tab);
}

void MainWindow::handleTabChosen(int tab)
{
    switch (tab) {
    case 1: tabButtonEditor_clicked(); break;
    case 2: tabButtonConverter_clicked(); break;
    case 3: tabButtonPruner_clicked(); break;
    default: break;
    }
    overlayLayout->removeWidget(startWidget);
    startWidget->hide();
}

void MainWindow::updateDebugLog()
{
    QSettings* settings = AppSettings::instance();
    m_placingLog = true;
    debugWidget->setVisible(settings->value(kShowDebugLog, false).toBool());
    const Qt::Orientation orientation =
        settings->value(kDebugLogPosition, 0).toInt() == 0 ? Qt::Vertical : Qt::Horizontal;
    const bool turned = orientation != splitter->orientation();
    splitter->setOrientation(orientation);
    // The log takes its room from the pages' share of the screen.
    fitPagesMinimum(true);
    // A log that goes away gets its usual least size back; one that moves
    // fits the window as it is.
    if (turned || debugWidget->isHidden())
        fitLog(true);
    m_placingLog = false;
    fitPagesMinimum();
}

void MainWindow::fitLog(bool moved)
{
    const int handle = int(kLogHandle * uiScale());
    if (debugWidget->isHidden()) {
        // Shown again later, the log asks for its usual room.
        m_logLeast = kLogMinimum;
        fitPagesMinimum();
        debugWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        splitter->setHandleWidth(handle);
        return;
    }
    const bool right = splitter->orientation() == Qt::Horizontal;
    const QWidget* mainArea = splitter->widget(0);
    // What the pages took of the log's least height is the log's own room.
    const QSize mainMinimum =
        mainArea->minimumSizeHint().expandedTo(mainArea->minimumSize()) - QSize(0, right ? 0 : m_logYield);
    const int extent = right ? splitter->width() : splitter->height();
    const int room = extent - handle - (right ? mainMinimum.width() : mainMinimum.height());
    const int usual = right ? kLogMinimum.width() : kLogMinimum.height();
    // The log's least size is what the widest page leaves it, so that the
    // window's least size is the same on every page.
    const int least = qBound(0, room - (right ? m_pagesSpare : 0), usual);
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() != 2)
        return;
    const int total = sizes.at(0) + sizes.at(1);
    int& kept = m_logExtent[right ? 1 : 0];
    if (kept <= 0)
        kept = usual;
    if (!moved) {
        // Resized, the log keeps the size it was given (its usual least
        // size, or where the user dragged it) as far as the pages leave the
        // room: squeezed in a smaller window, it takes that size back when
        // the window grows, and no more. Its least size stays, so that the
        // window can be made as small again as it was.
        const int log = qMax(0, qMin(room, kept));
        if (sizes.at(1) == log || total <= 0)
            return;
        m_fittingLog = true;
        splitter->setHandleWidth(log == 0 ? 0 : handle);
        splitter->setSizes({total - log, log});
        m_fittingLog = false;
        return;
    }
    m_logLeast = right ? QSize(least, kLogMinimum.height()) : QSize(kLogMinimum.width(), least);
    fitPagesMinimum();
    // No room at all: neither the log nor its handle takes any until the
    // window grows (a least size of 0 alone would fall back to the log's
    // own hint).
    debugWidget->setSizePolicy(right && least == 0 ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                               !right && least == 0 ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    splitter->setHandleWidth(least == 0 ? 0 : handle);
    // Moved, the log keeps a third of the room (no less than it needs, no
    // more than the pages leave), not the sliver its height becomes as a
    // width.
    const int log = qMin(qMax(total / 3, least), qMax(least, room));
    kept = qMax(log, usual);
    if (total > 0 && log != sizes.at(1)) {
        m_fittingLog = true;
        splitter->setSizes({total - log, log});
        m_fittingLog = false;
    }
}

void MainWindow::logHandleMoved()
{
    // Only the user's drag sets the size the log keeps.
    if (m_fittingLog || debugWidget->isHidden())
        return;
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2 && sizes.at(1) > 0)
        m_logExtent[splitter->orientation() == Qt::Horizontal ? 1 : 0] = sizes.at(1);
}

void MainWindow::tabButtonEditor_clicked()
{
    chooseTab(0, 0, tabButtonEditor, "NBT editing a world");
}

void MainWindow::tabButtonConverter_clicked()
{
    chooseTab(1, 1, tabButtonConverter, "Converting a world");
}

void MainWindow::tabButtonPruner_clicked()
{
    chooseTab(3, 2, tabButtonPruner, "Pruning a world");
}

void MainWindow::tabButtonExtensions_clicked()
{
    chooseTab(6, 3, tabButtonExtensions, nullptr);
}

void MainWindow::tabButtonSettings_clicked()
{
    chooseTab(8, 4, tabButtonSettings, nullptr);
}
