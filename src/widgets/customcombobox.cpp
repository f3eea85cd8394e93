#include "widgets/customcombobox.h"

#include "widgets/resources.h"
#include "widgets/uiscale.h"

#include <QListView>

namespace {

QString n(double k)
{
    return QString::number(uiScale() * k, 'g', 6);
}

} // namespace

QString CustomComboBox::sheet(const QString& box, const QString& item, const QString& hover)
{
    return QStringLiteral("QComboBox{background-color: ") + box
        + QStringLiteral("; color: #bfbfbf; border-style: outset; border: ") + n(1)
        + QStringLiteral("px solid #2c323a; margin: 0px; height:") + n(30) + QStringLiteral("px; padding-left: ")
        + n(6) + QStringLiteral("px; border-radius: ") + n(4)
        + QStringLiteral("px;}QComboBox::down-arrow{border-image: url(:/img/icons/TRIANGLE_DOWN.png) 0 0 0 0 "
                         "stretch stretch; padding-left: 0px; padding-right: ")
        + n(8)
        + QStringLiteral("px;} QComboBox::drop-down{border: none;}QAbstractItemView::item{background-color: ")
        + item + QStringLiteral("; color: #bfbfbf; height: ") + n(32) + QStringLiteral("px; padding-left: ") + n(4)
        + QStringLiteral("px;} QFrame{border: none;} QAbstractItemView::item:hover{background-color: ") + hover
        + QStringLiteral("; color: white;}");
}

CustomComboBox::CustomComboBox(QWidget* parent) : QComboBox(parent)
{
    initResources();
    auto* list = new QListView;
    list->setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    setView(list);
    const int icon = int(16 * uiScale());
    setIconSize(QSize(icon, icon));
    setCursor(Qt::PointingHandCursor);
    setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    setStyleSheet(sheet(QStringLiteral("#16181e"), QStringLiteral("#242b32"), QStringLiteral("#2e363e")));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void CustomComboBox::setBackgroundColor(const QColor& color)
{
    setStyleSheet(sheet(color.name(), color.name(), color.lighter(115).name()));
}
