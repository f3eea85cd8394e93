#include "conversion/metapixmap.h"

#include <QImage>

namespace {

// Fewer visible pixels than this do not make a colour: a block whose top
// view shows only a few stray pixels stays off the map.
constexpr int minimumColouredPixels = 32;

} // namespace

MetaPixmap::MetaPixmap() : color(Qt::transparent) {}

MetaPixmap::MetaPixmap(const QPixmap& pixmap) : QPixmap(pixmap) {}

bool MetaPixmap::isFullyTransparent() const
{
    if (!hasAlphaChannel())
        return false;
    const QImage image = toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) > 0)
                return false;
        }
    }
    return true;
}

bool MetaPixmap::isFullyOpaque() const
{
    if (!hasAlphaChannel())
        return true;
    const QImage image = toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

QColor MetaPixmap::averageColor() const
{
    if (isNull())
        return QColor(Qt::transparent);
    // ARGB32 is not premultiplied: the channels are the pixel's own colour
    // whatever its alpha, so a faint pixel counts as much as a solid one.
    const QImage image = toImage().convertToFormat(QImage::Format_ARGB32);
    quint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            if (qAlpha(p) == 0)
                continue;
            red += quint64(qRed(p));
            green += quint64(qGreen(p));
            blue += quint64(qBlue(p));
            ++count;
        }
    }
    if (count < minimumColouredPixels)
        return QColor(Qt::transparent);
    return QColor(int(red / count), int(green / count), int(blue / count), 255);
}
