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
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QPoint target;
    if (parent) {
        target = parent->mapToGlobal(parent->rect().center());
    } else if (screen) {
        target = screen->geometry().center();
    } else {
        return;
    }
    if (!screen) {
        move(target - rect().center());
        return;
    }
    // A dialog taller or wider than the screen's free area (a large scale
    // on a small screen) shrinks to it as far as its layout lets it, and
    // lies inside it: its title bar and its buttons stay within reach.
    const QRect available = screen->availableGeometry();
    const QSize fitted = size().boundedTo(available.size()).expandedTo(minimumSize());
    if (fitted != size())
        resize(fitted);
    QRect frame(target - rect().center(), size());
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    move(frame.topLeft());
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
