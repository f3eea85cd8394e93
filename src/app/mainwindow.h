#pragma once

#include <QMainWindow>

class NotificationWidget;

// The program's one top-level window. Building it prepares the working
// directory; the tool pages are added as the program grows.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

private:
    NotificationWidget* notifications = nullptr; // hidden; its layout lives in the page area
};
