#pragma once

#include "widgets/windowcontrols.h"

#include <QMainWindow>

// Base of the main window: a frameless top-level window with a title bar of
// its own (WindowControls), always resizable from its borders. GUI thread only.
class FramelessMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FramelessMainWindow(QWidget* parent = nullptr);

    WindowControls controls;
    bool captionEnabled = true;

    // Builds the title bar into the central widget; call after setCentralWidget.
    void initTitleBar(const QString& title, const QString& iconPath);
    FrameZone hitTest(const QPoint& global) const;

public slots:
    void maximizeWindow();

protected:
    void changeEvent(QEvent* event) override;
};
