#pragma once

// Where a dialog centred on its host should lie: on the host's centre as
// far as the screen's free area leaves room, so that a host reaching past
// the screen's edge still gets a dialog the user can reach.

#include <QPoint>
#include <QRect>
#include <QtGlobal>

namespace vxltest {

inline QPoint centreOnHostWithin(const QRect& screen, const QPoint& hostCentre, const QRect& dialog)
{
    return QPoint(qBound(screen.left() + dialog.width() / 2, hostCentre.x(), screen.right() - dialog.width() / 2),
                  qBound(screen.top() + dialog.height() / 2, hostCentre.y(), screen.bottom() - dialog.height() / 2));
}

} // namespace vxltest
