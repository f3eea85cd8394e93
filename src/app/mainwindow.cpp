#include "app/mainwindow.h"

#include "services/fileutils.h"
#include "widgets/dialoghost.h"
#include "widgets/notificationwidget.h"
#include "world/xmemcodecloader.h"

#include <QGridLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Voxelry"));
    setMinimumSize(800, 500);

    // The page area; banners float over it in the same grid cell.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(QStringLiteral("#centralWidget { background-color: #16181e; }"));
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    notifications = new NotificationWidget();
    grid->addLayout(notifications->outerLayout, 0, 0);
    setCentralWidget(central);
    setDialogHost(this);

    // The Xbox 360 codec: our own LZX codec stands behind the library's
    // six operations whether or not the library file is present.
    XMemCodecLoader::load(QStringLiteral("XnaNative.dll"));
    setupWorkingDirectory();
}

MainWindow::~MainWindow()
{
    delete notifications;
    XMemCodecLoader::unload();
}
