#include "app/settingswidget.h"

#include "app/appsettingswidget.h"
#include "widgets/customscrollarea.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsWidget::SettingsWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("SettingsWidget{background-color: #232830;}"));

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsScrollArea"));
    row->addWidget(area, 1);
    new CustomScrollArea(area, QColor(0x5d, 0x68, 0x76), 8, 4, QColor(0, 0, 0, 50));
    // After the bars' helper, which replaces the area's sheet with its own.
    area->setStyleSheet(QStringLiteral("QScrollArea{border: none; background-color: #232830;}"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setStyleSheet(QStringLiteral("background-color: #232830;"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    area->setWidget(content);
    area->setWidgetResizable(true);

    m_appSettings = new AppSettingsWidget;
    connect(m_appSettings, &AppSettingsWidget::debugUpdateRequested, this, [this] { emit updateDebugLog(); });
    column->addWidget(m_appSettings, 1);

    applyDpiToWidget(this);
    applyDpiToChildren(this);
}
