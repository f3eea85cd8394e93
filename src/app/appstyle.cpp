#include "app/appstyle.h"

#include "widgets/uiscale.h"

#include <QEvent>
#include <QRegion>
#include <QStyleHintReturnMask>
#include <QStyleOption>

AppStyle::AppStyle() : QProxyStyle(static_cast<QStyle*>(nullptr)) {}

AppStyle::~AppStyle() = default;

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    if (element == PE_FrameFocusRect || element == PE_PanelTipLabel)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return 0;
    case PM_SmallIconSize:
        return int(uiScale() * 16.0f);
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_Menu_SubMenuSloppySelectOtherActions:
        return 0;
    case SH_Menu_SubMenuSloppyCloseTimeout:
        return 200;
    case SH_Menu_SubMenuDontStartSloppyOnLeave:
        return 1;
    case SH_ListViewExpand_SelectMouseType:
        return QEvent::MouseButtonRelease;
    case SH_TextControl_FocusIndicatorTextCharFormat:
        return 0;
    case SH_ToolTip_Mask: {
        // The full rectangle with each corner cut back in steps of 4, 2 and 1
        // pixels: a rounded outline of radius 4 that does not follow the scale.
        auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
        if (mask && option) {
            const QRect r = option->rect;
            const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
            QRegion region(x + 4, y, w - 8, h);
            region += QRegion(x, y + 4, w, h - 8);
            region += QRegion(x + 2, y + 1, w - 4, h - 2);
            region += QRegion(x + 1, y + 2, w - 2, h - 4);
            mask->region = region;
        }
        return 1;
    }
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}
