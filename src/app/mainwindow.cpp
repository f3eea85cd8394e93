#include "app/mainwindow.h"

#include "services/fileutils.h"
#include "world/xmemcodecloader.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Voxelry"));
    setMinimumSize(800, 500);
    // The Xbox 360 codec: our own LZX codec stands behind the library's
    // six operations whether or not the library file is present.
    XMemCodecLoader::load(QStringLiteral("XnaNative.dll"));
    setupWorkingDirectory();
}

MainWindow::~MainWindow()
{
    XMemCodecLoader::unload();
}
