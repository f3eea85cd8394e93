#include "converter/step1widget.h"

#include "app/platformbuttonrow.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

#include <QVBoxLayout>

Step1Widget::Step1Widget(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("step1Widget"));
    setStyleSheet(QStringLiteral("#step1Widget{background-color: #232830; border-radius: %1px; border: %2px solid "
                                 "#2c323a;}")
                      .arg(n(8 * s), n(s)));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* title = new DPILabel(tr("Select a World to Convert"));
    title->setFont(scaledFont(QStringLiteral("Lato"), 14));
    title->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    layout->addWidget(title, 0, Qt::AlignCenter);

    platformRow = new PlatformButtonRow;
    layout->addWidget(platformRow);
    connect(platformRow, &PlatformButtonRow::worldSelected, this, &Step1Widget::worldChosen);
}

void Step1Widget::reset()
{
    platform = -1;
    worldPath.clear();
}

void Step1Widget::worldChosen(int platform, const QString& path)
{
    this->platform = platform;
    worldPath = path;
    emit completed();
}
