#pragma once

// Helpers of the screenshot tests (scr_*.cpp), which run on an X server of
// their own (see CMakeLists.txt).

#include "testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace vxlshot {

// What the X server shows of the window, after it has been exposed and has
// painted.
inline QImage capture(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return QImage();
    window.repaint();
    QCoreApplication::processEvents();
    QScreen* screen = window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves the picture as <VXL_SCREENSHOT_DIR or the private home>/<name>.png.
inline QString save(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = vxltest::homeDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

inline int brightest(const QImage& img, const QRect& area)
{
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = qMax(best, qGray(img.pixel(x, y)));
    return best;
}

} // namespace vxlshot
