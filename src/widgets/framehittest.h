#pragma once

#include <QPoint>
#include <QRect>
#include <Qt>

// Where a point of a frameless window's own frame lies: a resize band, the
// caption (the title bar's draggable part) or neither. The codes are those of
// the classic window hit test, so that logs compare with other tools.
enum FrameZone : int {
    FrameNone = 0,
    FrameCaption = 2,
    FrameLeft = 10,
    FrameRight = 11,
    FrameTop = 12,
    FrameTopLeft = 13,
    FrameTopRight = 14,
    FrameBottom = 15,
    FrameBottomLeft = 16,
    FrameBottomRight = 17,
};

struct FrameHitInput
{
    // The window's rectangle in global coordinates (right and bottom exclusive:
    // x runs from rect.left() to rect.left() + rect.width() - 1).
    QRect window;
    QPoint point;
    float scale = 1.0f;
    // Whether the window offers resize bands at all (a fixed dialog does not).
    bool resizeZones = true;
    // Minimum differs from maximum in width (H) / height (V).
    bool horizontallyResizable = true;
    bool verticallyResizable = true;
    bool captionEnabled = true;
    // Width kept free for the title bar's buttons, in unscaled pixels
    // (114 for the main window; 76 or 114 for a dialog).
    int buttonAllowance = 114;
    // Pixels between the window's top and the caption band (a maximised
    // window's hidden frame; 0 here).
    int captionOffset = 0;
};

// Bands are trunc(4 × scale) wide; the caption band is 38 × scale high. Where
// bands overlap, the later test wins: left, right, bottom, top, then the
// corners bottom-left, bottom-right, top-left, top-right.
FrameZone frameHitTest(const FrameHitInput& in);

// The pointer shape over a zone: the sizing arrow that points along the
// resize a press there starts (left and right: horizontal; top and bottom:
// vertical; top-left and bottom-right: the falling diagonal; top-right and
// bottom-left: the rising one). Qt::ArrowCursor for the caption and for no
// zone, where the window keeps whatever cursor it has of its own.
Qt::CursorShape frameZoneCursor(FrameZone zone);
