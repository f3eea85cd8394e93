#include "widgets/framelessmainwindow.h"

#include "widgets/uiscale.h"

#include <QEvent>

FramelessMainWindow::FramelessMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    controls.window = this;
    controls.hitTest = [this](const QPoint& global) { return hitTest(global); };
}

void FramelessMainWindow::initTitleBar(const QString& title, const QString& iconPath)
{
    controls.window = this;
    controls.contentWidget = centralWidget();
    if (!controls.contentWidget)
        return;
    controls.buildTitleBar(title, iconPath, true, true);
    if (title.isEmpty())
        captionEnabled = false;
}

FrameZone FramelessMainWindow::hitTest(const QPoint& global) const
{
    FrameHitInput in;
    in.window = frameGeometry();
    in.point = global;
    in.scale = uiScale();
    in.resizeZones = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    in.horizontallyResizable = minimumSize().width() != maximumSize().width();
    in.verticallyResizable = minimumSize().height() != maximumSize().height();
    in.captionEnabled = captionEnabled && controls.titleBar;
    in.buttonAllowance = 114;
    return frameHitTest(in);
}

void FramelessMainWindow::maximizeWindow()
{
    controls.maximize();
}

void FramelessMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        repaint();
    QMainWindow::changeEvent(event);
}
