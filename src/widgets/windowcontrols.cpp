#include "widgets/windowcontrols.h"

#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStyleHints>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace {

Qt::Edges edgesOf(FrameZone zone)
{
    switch (zone) {
    case FrameLeft:
        return Qt::LeftEdge;
    case FrameRight:
        return Qt::RightEdge;
    case FrameTop:
        return Qt::TopEdge;
    case FrameBottom:
        return Qt::BottomEdge;
    case FrameTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case FrameTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case FrameBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case FrameBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

CustomButton* windowButton(QWidget* parent, const QPixmap& normal, const QPixmap& hover, int side)
{
    auto* button = new CustomButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::NoFocus);
    button->setPixmap(normal);
    button->setHoverPixmap(hover);
    return button;
}

} // namespace

void WindowControls::buildTitleBar(const QString& title, const QString& iconPath, bool resizableWindow,
                                   bool showMinimize)
{
    const float s = uiScale();
    resizable = resizableWindow;
    window->setAttribute(Qt::WA_TranslucentBackground, true);
    mainWidget = contentWidget->findChild<QWidget*>(QStringLiteral("mainWidget"));

    auto* outer = new QVBoxLayout(contentWidget);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* container = new QWidget(contentWidget);
    container->setObjectName(QStringLiteral("frameContainer"));
    outer->addWidget(container);
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(0, 0, 0, 0);

    titleBar = new QWidget(container);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(int(38 * s));
    titleBar->setStyleSheet(QStringLiteral("QWidget#titleBar{background-color: #1d2128; margin: 0px; border-bottom: ")
                            + QString::number(s, 'g', 6) + QStringLiteral("px solid #2c323a; }"));
    auto* bar = new QHBoxLayout(titleBar);
    bar->setSpacing(0);
    bar->setContentsMargins(0, 0, 0, 0);

    const int iconSide = int(22 * s);
    iconLabel = new DPILabel(titleBar);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(iconSide, iconSide);
    if (!iconPath.isEmpty())
        iconLabel->setPixmap(QPixmap(iconPath).scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    titleLabel = new DPILabel(titleBar);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);
    titleLabel->setStyleSheet(QStringLiteral("color: #fff;"));
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 12, -1, false));
    window->setWindowTitle(title);

    const int side = int(38 * s);
    const IconStore* icons = IconStore::instance();
    minButton = windowButton(titleBar, icons->min, icons->minHover, side);
    minButton->setObjectName(QStringLiteral("minButton"));
    maxButton = windowButton(titleBar, icons->max, icons->maxHover, side);
    maxButton->setObjectName(QStringLiteral("maxButton"));
    closeButton = windowButton(titleBar, icons->close, icons->closeHover, side);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    connect(minButton, &QAbstractButton::clicked, this, &WindowControls::windowMin_clicked);
    connect(maxButton, &QAbstractButton::clicked, this, &WindowControls::windowMax_clicked);
    connect(closeButton, &QAbstractButton::clicked, this, &WindowControls::close);

    if (!iconPath.isEmpty()) {
        bar->addSpacing(int(12 * s));
        bar->addWidget(iconLabel, 0, Qt::AlignVCenter);
        bar->addSpacing(int(10 * s));
    } else {
        titleLabel->setContentsMargins(16, 0, 0, 0);
        iconLabel->hide();
    }
    bar->addWidget(titleLabel, 1, Qt::AlignVCenter);
    if (showMinimize)
        bar->addWidget(minButton);
    else
        minButton->hide();
    if (resizable)
        bar->addWidget(maxButton);
    else
        maxButton->hide();
    bar->addWidget(closeButton);

    if (!title.isEmpty())
        containerLayout->addWidget(titleBar);
    else
        titleBar->hide();
    if (mainWidget)
        containerLayout->addWidget(mainWidget, 1);

    // Hover moves reach the window over any child, with or without mouse tracking.
    window->setAttribute(Qt::WA_Hover, true);
    window->installEventFilter(this);
    placeGrips();
}

bool WindowControls::isGrip(QObject* object) const
{
    for (QWidget* grip : m_grips) {
        if (grip && grip == object)
            return true;
    }
    return false;
}

void WindowControls::placeGrips()
{
    if (!window || !hitTest)
        return;
    if (!m_grips[0]) {
        for (QWidget*& grip : m_grips) {
            grip = new QWidget(window);
            grip->setObjectName(QStringLiteral("frameGrip"));
            // Transparent: it draws nothing, the child below shows through.
            grip->setAttribute(Qt::WA_NoSystemBackground, true);
            grip->installEventFilter(this);
        }
    }
    const int w = window->width();
    const int h = window->height();
    const int b = qMax(1, int(4 * uiScale()));
    const QRect rects[8] = {
        QRect(0, b, b, h - 2 * b),     QRect(w - b, b, b, h - 2 * b), QRect(b, 0, w - 2 * b, b),
        QRect(b, h - b, w - 2 * b, b), QRect(0, 0, b, b),             QRect(w - b, 0, b, b),
        QRect(0, h - b, b, b),         QRect(w - b, h - b, b, b),
    };
    for (int i = 0; i < 8; ++i) {
        QWidget* grip = m_grips[i];
        const QRect& r = rects[i];
        const FrameZone zone =
            r.isValid() ? hitTest(window->mapToGlobal(r.center())) : FrameNone;
        const bool band = zone != FrameNone && zone != FrameCaption;
        grip->setGeometry(r);
        if (band) {
            grip->setCursor(frameZoneCursor(zone));
            grip->raise();
        }
        grip->setVisible(band);
    }
}

void WindowControls::showZoneCursor(FrameZone zone)
{
    const Qt::CursorShape shape = frameZoneCursor(zone);
    if (shape == Qt::ArrowCursor) {
        restoreCursor();
        return;
    }
    if (!m_bandCursor) {
        m_hadOwnCursor = window->testAttribute(Qt::WA_SetCursor);
        m_ownCursor = window->cursor();
        m_bandCursor = true;
    }
    if (window->cursor().shape() != shape || !window->testAttribute(Qt::WA_SetCursor))
        window->setCursor(shape);
}

void WindowControls::restoreCursor()
{
    if (!m_bandCursor)
        return;
    m_bandCursor = false;
    if (m_hadOwnCursor)
        window->setCursor(m_ownCursor);
    else
        window->unsetCursor();
}

void WindowControls::close()
{
    window->close();
}

void WindowControls::windowClose_clicked()
{
    window->close();
}

void WindowControls::windowMin_clicked()
{
    window->setWindowState(Qt::WindowMinimized);
}

void WindowControls::windowMax_clicked()
{
    if (window->windowState() == Qt::WindowMaximized)
        window->setWindowState(Qt::WindowNoState);
    else
        window->setWindowState(Qt::WindowMaximized);
}

void WindowControls::showMaximizedState()
{
    if (!maxButton)
        return;
    const IconStore* icons = IconStore::instance();
    const bool maximized = window->windowState() == Qt::WindowMaximized;
    maxButton->setPixmap(maximized ? icons->restore : icons->max);
    maxButton->setHoverPixmap(maximized ? icons->restoreHover : icons->maxHover);
    maxButton->update();
}

void WindowControls::maximize()
{
    if (window->windowState() != Qt::WindowMaximized)
        window->setWindowState(Qt::WindowMaximized);
}

bool WindowControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::WindowStateChange)
        showMaximizedState();
    if (watched == window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            placeGrips();
            break;
        case QEvent::ChildAdded:
            // A child added later would otherwise lie above the grips.
            if (!isGrip(static_cast<QChildEvent*>(event)->child())) {
                for (QWidget* grip : m_grips) {
                    if (grip && !grip->isHidden())
                        grip->raise();
                }
            }
            break;
        default:
            break;
        }
    }
    if ((watched != window && !isGrip(watched)) || !hitTest)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        const FrameZone zone = hitTest(e->globalPos());
        if (zone == FrameNone)
            break;
        QWindow* handle = window->windowHandle();
        if (zone == FrameCaption) {
            // The window manager's move starts once the pointer moves: begun
            // at the press it would take the second press of a double click.
            m_drag = Drag::PendingMove;
        } else {
            // Also when no hover came first (a touch, a window just shown under the pointer).
            showZoneCursor(zone);
            if (handle && handle->startSystemResize(edgesOf(zone)))
                return true;
            m_drag = Drag::Resize;
        }
        m_zone = zone;
        m_pressGlobal = e->globalPos();
        m_startGeometry = window->geometry();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_drag == Drag::None)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton)) {
            m_drag = Drag::None;
            break;
        }
        const QPoint delta = e->globalPos() - m_pressGlobal;
        if (m_drag == Drag::PendingMove) {
            if (delta.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
                return true;
            QWindow* handle = window->windowHandle();
            if (handle && handle->startSystemMove()) {
                m_drag = Drag::None;
                return true;
            }
            m_drag = Drag::Move;
        }
        if (m_drag == Drag::Move) {
            window->move(m_startGeometry.topLeft() + delta);
            return true;
        }
        QRect g = m_startGeometry;
        const Qt::Edges edges = edgesOf(m_zone);
        const QSize minimum = window->minimumSize();
        const QSize maximum = window->maximumSize();
        auto width = [&](int w) { return qBound(minimum.width(), w, maximum.width()); };
        auto height = [&](int h) { return qBound(minimum.height(), h, maximum.height()); };
        if (edges & Qt::LeftEdge)
            g.setLeft(g.right() + 1 - width(m_startGeometry.width() - delta.x()));
        if (edges & Qt::RightEdge)
            g.setWidth(width(m_startGeometry.width() + delta.x()));
        if (edges & Qt::TopEdge)
            g.setTop(g.bottom() + 1 - height(m_startGeometry.height() - delta.y()));
        if (edges & Qt::BottomEdge)
            g.setHeight(height(m_startGeometry.height() + delta.y()));
        window->setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_drag != Drag::None) {
            m_drag = Drag::None;
            // The pointer may have run ahead of a bounded resize: show what lies under it now.
            showZoneCursor(hitTest(static_cast<QMouseEvent*>(event)->globalPos()));
            return true;
        }
        break;
    case QEvent::HoverMove:
        // While a press drags the window the cursor stays that of the band pressed.
        if (m_drag == Drag::None && !(QGuiApplication::mouseButtons() & Qt::LeftButton))
            showZoneCursor(hitTest(window->mapToGlobal(static_cast<QHoverEvent*>(event)->pos())));
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (watched == window && m_drag == Drag::None)
            restoreCursor();
        break;
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && resizable && hitTest(e->globalPos()) == FrameCaption) {
            m_drag = Drag::None;
            windowMax_clicked();
            return true;
        }
        break;
    }

    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
