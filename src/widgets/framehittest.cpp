#include "widgets/framehittest.h"

FrameZone frameHitTest(const FrameHitInput& in)
{
    const int b = int(4 * in.scale);
    const int left = in.window.left();
    const int top = in.window.top();
    const int right = in.window.left() + in.window.width();
    const int bottom = in.window.top() + in.window.height();
    const int x = in.point.x();
    const int y = in.point.y();

    FrameZone zone = FrameNone;
    if (in.resizeZones) {
        const bool H = in.horizontallyResizable;
        const bool V = in.verticallyResizable;
        const bool leftBand = left <= x && x < left + b;
        const bool rightBand = right - b <= x && x < right;
        const bool bottomBand = bottom - b <= y && y < bottom;
        const bool topBand = top <= y && y < top + b;
        if (H && leftBand)
            zone = FrameLeft;
        if (H && rightBand)
            zone = FrameRight;
        if (V && bottomBand)
            zone = FrameBottom;
        if (V && topBand)
            zone = FrameTop;
        if (H && V && leftBand && bottomBand)
            zone = FrameBottomLeft;
        if (H && V && rightBand && bottomBand)
            zone = FrameBottomRight;
        if (H && V && leftBand && topBand)
            zone = FrameTopLeft;
        if (H && V && rightBand && topBand)
            zone = FrameTopRight;
    }
    if (zone != FrameNone)
        return zone;
    if (!in.captionEnabled)
        return FrameNone;
    const double t = top + in.captionOffset;
    const double s = in.scale;
    if (t <= y && y < t + 38 * s && left <= x && x < right - in.buttonAllowance * s)
        return FrameCaption;
    return FrameNone;
}

Qt::CursorShape frameZoneCursor(FrameZone zone)
{
    switch (zone) {
    case FrameLeft:
    case FrameRight:
        return Qt::SizeHorCursor;
    case FrameTop:
    case FrameBottom:
        return Qt::SizeVerCursor;
    case FrameTopLeft:
    case FrameBottomRight:
        return Qt::SizeFDiagCursor;
    case FrameTopRight:
    case FrameBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}
