#include "widgets/spinboxsheets.h"

#include "widgets/uiscale.h"

namespace SpinBoxSheets {

QString label(const QString& border)
{
    const QString S = scaledCss(1), Q = scaledCss(4);
    return QStringLiteral("DPILabel{background-color: #2b303b; border: ") + S + QStringLiteral("px solid ") + border
        + QStringLiteral("; border-right: none; border-top-left-radius: ") + Q
        + QStringLiteral("px; border-bottom-left-radius: ") + Q + QStringLiteral("px; color: white; padding: 0px ")
        + QString::number(4) + QStringLiteral("px;} DPILabel:disabled{background-color: #404852; color: #66707e;}");
}

QString fixedWidthLabel(const QString& border)
{
    const QString S = scaledCss(1), Q = scaledCss(4);
    return QStringLiteral("DPILabel{background-color: #2b303b; border: ") + S + QStringLiteral("px solid ") + border
        + QStringLiteral("; border-right: none; border-top-left-radius: ") + Q
        + QStringLiteral("px; border-bottom-left-radius: ") + Q
        + QStringLiteral("px; color: white;} DPILabel:disabled{background-color: #404852; color: #66707e;}");
}

QString leftOpenBox(const QString& selector, const QString& border)
{
    const QString S = scaledCss(1), Q = scaledCss(4);
    return selector + QStringLiteral("{outline: none; background-color: #16181e; border: ") + S
        + QStringLiteral("px solid ") + border + QStringLiteral("; border-left: none; border-top-right-radius: ") + Q
        + QStringLiteral("px; border-bottom-right-radius: ") + Q + QStringLiteral("px; color: #bfbfbf; padding: 0px ")
        + Q + QStringLiteral("px;} ") + selector + QStringLiteral(":disabled{color: #66707e;}");
}

QString roundedBox(const QString& border)
{
    const QString S = scaledCss(1), Q = scaledCss(4);
    return QStringLiteral("CorrectingSpinBox{outline: none; background-color: #16181e; border: ") + S
        + QStringLiteral("px solid ") + border + QStringLiteral("; border-radius: ") + Q
        + QStringLiteral("px; color: #bfbfbf; padding: 0px ") + Q
        + QStringLiteral("px;} CorrectingSpinBox:disabled{color: #66707e;}");
}

} // namespace SpinBoxSheets
