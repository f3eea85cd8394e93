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

    auto* frame = new QHBoxLayout(this);
    frame->setSpacing(0);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsScrollArea"));
    frame->addWidget(area, 1);
    new CustomScrollArea(area, QColor(0x5d, 0x68, 0x76), 8, 4, QColor(0, 0, 0, 50));
    // After the bars' helper, which replaces the area's sheet with its own.
    area->setStyleSheet(QStringLiteral("QScrollArea{border: none; background-color: #232830;}"));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setStyleSheet(QStringLiteral("background-color: #232830;"));
    // A row, not a column: a row asks the settings for their height at the
    // width they actually get (at most their own maximum), so that wrapped
    // texts have the lines they need and nothing scrolls sideways.
    auto* row = new QHBoxLayout(content);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    area->setWidget(content);
    area->setWidgetResizable(true);

    m_appSettings = new AppSettingsWidget;
    connect(m_appSettings, &AppSettingsWidget::debugUpdateRequested, this, [this] { emit updateDebugLog(); });
    row->addWidget(m_appSettings, 1);

    applyDpiToWidget(this);
    applyDpiToChildren(this);
    // The page scrolls only down: at its least width the wrapped settings
    // and the scroll bar beside them still fit (a log on the right takes its
    // room from elsewhere).
    area->setMinimumWidth(content->minimumSizeHint().width() + int(12 * uiScale()));
}
