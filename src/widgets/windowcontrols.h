#pragma once

#include "widgets/framehittest.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class CustomButton;
class DPILabel;
class QWidget;

// The title bar of a frameless window (icon, title, minimise, maximise and
// close buttons) and the moving and resizing that the missing native frame
// no longer offers. A member object of its window, not a child widget; it
// lives as long as the window. GUI thread only.
//
// Presses that reach the window (the title bar's own widgets ignore them)
// are looked up with the window's hit test: a caption press moves the window,
// a band press resizes it, a double click on the caption toggles maximise.
// The window manager does the work when it can (QWindow::startSystemMove,
// once a caption press has moved by the drag distance, so that a double
// click still reaches the window; startSystemResize at the press);
// otherwise the window follows the mouse by hand. While the window is
// maximised the maximise button shows the restore picture.
//
// The resize bands lie over the window's own children (a frameless window
// has no frame outside them): eight transparent grips, children of the
// window kept above every sibling, cover the four bands and the four
// corners, so a press in a band resizes whatever lies below it (the log's
// text, the close button's outer pixels), as a native frame's would. A grip
// is shown only where the hit test finds a resize zone (none while
// maximised, none along a fixed direction).
//
// While the pointer rests over a resize band the window shows the band's
// sizing cursor (frameZoneCursor), which the grips show as their own;
// leaving the band, or the window, gives the window back the cursor it had
// before. The window's hover events carry the pointer's position whichever
// child lies under it; away from the bands a child keeps its own cursor.
class WindowControls : public QObject
{
    Q_OBJECT
public:
    WindowControls() = default;

    // The top-level window the buttons act on.
    QWidget* window = nullptr;
    // The widget that receives the frame layout (the dialog itself, or the
    // main window's central widget).
    QWidget* contentWidget = nullptr;
    // The descendant of contentWidget named "mainWidget" (null when absent:
    // nothing is placed below the title bar).
    QWidget* mainWidget = nullptr;
    bool resizable = false;
    DPILabel* titleLabel = nullptr;

    // Built by buildTitleBar (null before; the title bar also with an empty title).
    QWidget* titleBar = nullptr;
    DPILabel* iconLabel = nullptr;
    CustomButton* minButton = nullptr;
    CustomButton* maxButton = nullptr;
    CustomButton* closeButton = nullptr;

    // The window's hit test for a global point; set by the window.
    std::function<FrameZone(const QPoint&)> hitTest;

    void buildTitleBar(const QString& title, const QString& iconPath, bool resizable, bool showMinimize);
    // Maximises unless the state already is exactly maximised.
    void maximize();

public slots:
    void close();
    void windowClose_clicked();
    void windowMin_clicked();
    // Exactly maximised: restore; any other state (also maximised plus full
    // screen): maximise.
    void windowMax_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the cursor of `zone` on the window, or restores the window's own.
    void showZoneCursor(FrameZone zone);
    void restoreCursor();

    // The maximise button's pictures for the window's state.
    void showMaximizedState();

    // Builds the grips (once), places them along the window's bands, shows
    // those over a resize zone and raises them above the window's children.
    void placeGrips();
    bool isGrip(QObject* object) const;

    enum class Drag { None, PendingMove, Move, Resize };
    Drag m_drag = Drag::None;
    FrameZone m_zone = FrameNone;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
    // Whether a band cursor is shown; what the window had before it.
    bool m_bandCursor = false;
    bool m_hadOwnCursor = false;
    QCursor m_ownCursor;
    // Left, right, top, bottom, then the corners top-left, top-right,
    // bottom-left, bottom-right.
    QWidget* m_grips[8] = {};
};
