#include "widgets/menustylesheet.h"

#include "widgets/uiscale.h"

QString MenuStyleSheet::build() const
{
    QString sheet = QStringLiteral("QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin-left: %1; "
                                   "margin-right: %1; margin-top: %2; margin-bottom: %2;}")
                        .arg(scaledCssPx(5), scaledCssPx(15));
    sheet += QStringLiteral("QMenu::item{") + (transparentItems ? QStringLiteral("background: transparent; ") : QString())
             + QStringLiteral("border: none; border-radius: %1; padding-left: %2; padding-right: %3; padding-top: %4; "
                              "padding-bottom: %4;} ")
                   .arg(scaledCssPx(4), scaledCssPx(itemPaddingLeft), scaledCssPx(10), scaledCssPx(7));
    sheet += QStringLiteral("QMenu::item:selected{background-color: #2e3035; color: white;}"
                            "QMenu::separator{height: 1px; background-color: #393b42; margin-left: %1; "
                            "margin-right: %1; margin-top: %2; margin-bottom: %2;}")
                 .arg(scaledCssPx(10), scaledCssPx(7));
    if (iconPaddingLeft > 0)
        sheet += QStringLiteral("QMenu::icon{padding-left: %1;}").arg(scaledCssPx(iconPaddingLeft));
    return sheet;
}
