#pragma once

// The main window's debug log placed as the settings page places it, and
// where a widget lies in the window, for the window layout tests.

#include "main/mainwindow.h"
#include "services/appsettings.h"

#include <QRect>
#include <QWidget>

namespace vxltest {

// `widget`'s rectangle in `window`'s coordinates.
inline QRect areaOf(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Shows the log (`log` 0 below, 1 on the right) or hides it (-1).
inline void placeLog(MainWindow* w, int log)
{
    AppSettings* settings = AppSettings::instance();
    settings->setValue(QStringLiteral("config/showDebugLog"), log >= 0);
    settings->setValue(QStringLiteral("config/debugLogPosition"), qMax(0, log));
    w->updateDebugLog();
}

} // namespace vxltest
