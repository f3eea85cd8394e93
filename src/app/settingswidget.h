#pragma once

#include <QWidget>

class AppSettingsWidget;

// The page of the "Settings" tab: an AppSettingsWidget in a styled scroll
// area. updateDebugLog() tells the main window to re-read the debug log's
// two settings. GUI thread only.
class SettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWidget(QWidget* parent = nullptr);

    AppSettingsWidget* appSettings() const { return m_appSettings; }

signals:
    void updateDebugLog();

private:
    AppSettingsWidget* m_appSettings;
};
