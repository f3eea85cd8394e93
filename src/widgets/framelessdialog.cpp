#include "widgets/framelessdialog.h"

#include "widgets/uiscale.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

FramelessDialog::FramelessDialog(QWidget* parent, bool minimizable) : QDialog(nullptr), minimizable(minimizable)
{
    Q_UNUSED(parent);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    controls.window = this;
    controls.contentWidget = this;
    controls.hitTest = [this](const QPoint& global) { return hitTest(global); };
}

void FramelessDialog::initTitleBar(const QString& title, const QString& iconPath, bool resizable)
{
    controls.window = this;
    controls.contentWidget = this;
    controls.buildTitleBar(title, iconPath, resizable, minimizable);
    if (title.isEmpty())
        captionEnabled = false;
}

FrameZone FramelessDialog::hitTest(const QPoint& global) const
{
    FrameHitInput in;
    in.window = frameGeometry();
    in.point = global;
    in.scale = uiScale();
    in.resizeZones = controls.resizable;
    in.horizontallyResizable = minimumSize().width() != maximumSize().width();
    in.verticallyResizable = minimumSize().height() != maximumSize().height();
    in.captionEnabled = captionEnabled && controls.titleBar;
    in.buttonAllowance = minimizable ? 3 * 38 : 2 * 38;
    return frameHitTest(in);
}

void FramelessDialog::centerOn(QWidget* parent)
{
    QPoint target;
    if (parent) {
        target = parent->mapToGlobal(parent->rect().center());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        target = screen->geometry().center();
    } else {
        return;
    }
    move(target - rect().center());
}

void FramelessDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    done(resultCode);
}

void FramelessDialog::changeEvent(QEvent* event)
{
    // Repaint at once after a state change, so a restored window never shows stale contents.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        repaint();
    QDialog::changeEvent(event);
}
