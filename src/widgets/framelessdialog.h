#pragma once

#include "widgets/windowcontrols.h"

#include <QDialog>
#include <QPointer>

// Base of every dialog: a parentless frameless top-level window with a title
// bar of its own (WindowControls). The parent given to the constructor is
// only used by subclasses to centre themselves on it. Closing the window by
// any path ends exec() with `resultCode`. GUI thread only.
class FramelessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FramelessDialog(QWidget* parent = nullptr, bool minimizable = false);

    // Whether a press on the title bar may move the window (false with an empty title).
    bool captionEnabled = true;
    WindowControls controls;
    // The code done() receives when the window closes; subclasses set it first.
    int resultCode = 0;
    bool minimizable;

    // Builds the title bar; call once at the end of the subclass constructor,
    // after the form with its "mainWidget" exists.
    void initTitleBar(const QString& title, const QString& iconPath, bool resizable);
    // The frame zone of a global point (resize bands only when resizable).
    FrameZone hitTest(const QPoint& global) const;

    // Moves the dialog so that its centre lands on the parent's centre, or on
    // the primary screen's centre when there is no parent, then into that
    // screen's available area: first shrunk to it (never below the minimum
    // size), then moved so that no edge lies outside it. A dialog larger
    // than the program's window (the parent's, or the dialog host's where
    // the parent is another dialog) below that window's title bar shrinks
    // to lie there too, as far as its minimum size lets it, and one that
    // would reach over the title bar moves down to clear it, so that the
    // window's title and buttons stay in sight. While shown, the dialog
    // follows that window: it is centred and fitted again, from the size it
    // had here, whenever the window is resized or moved.
    void centerOn(QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fits m_fullSize to the screen and the window, and centres on m_placedOn.
    void place();
    // The program's window the dialog lies within, or null.
    QWidget* hostWindow() const;
    // The area of `window`'s frame below its own title bar (a frameless
    // window's or dialog's), global; the whole frame for any other window.
    static QRect areaBelowTitle(const QWidget* window);

    QPointer<QWidget> m_placedOn;
    QPointer<QWidget> m_followed;
    // The size the dialog has when the window leaves it room: the size it
    // was centred with, or the one the user gave it since.
    QSize m_fullSize;
    // The size place() last gave the dialog (its resize may arrive later).
    QSize m_placedSize;
};
