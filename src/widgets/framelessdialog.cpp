#include "widgets/framelessdialog.h"

#include "widgets/dialoghost.h"
#include "widgets/framelessmainwindow.h"
#include "widgets/uiscale.h"

#include <QCloseEvent>
#include <QResizeEvent>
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
    m_placedOn = parent;
    m_fullSize = size();
    QWidget* host = hostWindow();
    if (host != m_followed) {
        if (m_followed)
            m_followed->removeEventFilter(this);
        m_followed = host;
        if (host)
            host->installEventFilter(this);
    }
    place();
}

QWidget* FramelessDialog::hostWindow() const
{
    if (!m_placedOn)
        return nullptr;
    QWidget* window = m_placedOn->window();
    // A dialog opened from a dialog lies within the program's window, not
    // within the smaller dialog below it.
    if (qobject_cast<QDialog*>(window)) {
        QWidget* host = dialogHost();
        return host && host != this ? host->window() : nullptr;
    }
    return window == this ? nullptr : window;
}

QRect FramelessDialog::areaBelowTitle(const QWidget* window)
{
    QRect area = window->frameGeometry();
    const WindowControls* bar = nullptr;
    if (const auto* main = qobject_cast<const FramelessMainWindow*>(window))
        bar = &main->controls;
    else if (const auto* dialog = qobject_cast<const FramelessDialog*>(window))
        bar = &dialog->controls;
    if (bar && bar->titleBar && bar->titleBar->isVisibleTo(window))
        area.setTop(bar->titleBar->mapToGlobal(QPoint(0, bar->titleBar->height())).y());
    return area;
}

void FramelessDialog::place()
{
    QWidget* parent = m_placedOn;
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QPoint target;
    if (parent) {
        target = parent->mapToGlobal(parent->rect().center());
    } else if (screen) {
        target = screen->geometry().center();
    } else {
        return;
    }
    // A dialog taller or wider than the screen's free area (a large scale
    // on a small screen), or than the window it belongs to, shrinks to it
    // as far as its layout lets it: its title bar and its buttons stay
    // within reach, and it hides no more than the window.
    QSize room = screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QWidget* host = hostWindow();
    // The window's own title bar stays in sight: the dialog lies below it.
    const QRect hostArea = host && host->isVisible() ? areaBelowTitle(host) : QRect();
    if (hostArea.isValid())
        room = room.boundedTo(hostArea.size());
    // The layout's least size counts before it has been applied (a dialog
    // placed while it is built).
    const QSize fitted = m_fullSize.boundedTo(room).expandedTo(minimumSize()).expandedTo(minimumSizeHint());
    if (fitted != size()) {
        m_placedSize = fitted;
        resize(fitted);
    }
    if (!screen) {
        move(target - rect().center());
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect frame(target - rect().center(), size());
    // Centred on the window, a dialog nearly as tall as the room below its
    // title bar would reach over that bar: it moves down to clear it.
    if (hostArea.isValid() && frame.top() < hostArea.top() && frame.height() <= hostArea.height())
        frame.moveTop(hostArea.top());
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

void FramelessDialog::resizeEvent(QResizeEvent* event)
{
    // Resized by the user (or by the dialog's own content), the dialog
    // keeps that size where the window leaves it room.
    if (isVisible() && event->size() != m_placedSize)
        m_fullSize = event->size();
    QDialog::resizeEvent(event);
}

bool FramelessDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_followed && isVisible()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QDialog::eventFilter(watched, event);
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
