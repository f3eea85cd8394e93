#pragma once

// A pixmap that carries two facts about its picture: the average colour of
// its visible pixels and whether it has nothing to draw. The block
// database's icon list and the top-down chunk images store these by value.
//
// Like every QPixmap, a MetaPixmap is made and painted on the GUI thread or
// the rendering thread; copies share the pixel data implicitly.

#include <QColor>
#include <QPixmap>

class MetaPixmap : public QPixmap
{
public:
    // Null pixmap, colour Qt::transparent, transparent flag 1.
    MetaPixmap();
    // The given picture; the colour is invalid and the caller sets the flag.
    explicit MetaPixmap(const QPixmap& pixmap);
    MetaPixmap(const MetaPixmap& other) = default;
    MetaPixmap& operator=(const MetaPixmap& other) = default;
    ~MetaPixmap() = default;

    // False when the picture has no alpha channel (a null pixmap included);
    // otherwise whether no pixel has an alpha above 0.
    bool isFullyTransparent() const;
    // True when the picture has no alpha channel; otherwise whether every
    // pixel has alpha 255.
    bool isFullyOpaque() const;
    // The unweighted mean of red, green and blue over every pixel whose alpha
    // is not 0, as an opaque colour (integer division per channel); fewer
    // than 32 such pixels give Qt::transparent.
    QColor averageColor() const;

    QColor color;
    quint32 transparent = 1; // 1: the picture has nothing to draw
};
