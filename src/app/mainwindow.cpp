#include "app/mainwindow.h"

#include "services/fileutils.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Voxelry"));
    setMinimumSize(800, 500);
    setupWorkingDirectory();
}
