#include "app/startwidget.h"

#include "app/homewidget.h"
#include "app/loadingwidget.h"
#include "app/startuptaskworker.h"
#include "services/appsettings.h"
#include "services/discordpresence.h"
#include "widgets/resizeablestackedwidget.h"

#include <QVBoxLayout>

StartWidget::StartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("startWidget"));
    setStyleSheet(QStringLiteral("#startWidget{background-color: #1d2128;}"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new ResizeableStackedWidget(this, true);
    layout->addWidget(m_stack, 1, Qt::AlignCenter);

    m_loadingWidget = new LoadingWidget();
    m_stack->addWidget(m_loadingWidget);

    m_homeWidget = new HomeWidget();
    connect(m_homeWidget, &HomeWidget::programSelected, this, &StartWidget::handleProgramSelected);
    m_stack->addWidget(m_homeWidget);

    connect(m_loadingWidget, &LoadingWidget::requestHomeWidget, this, &StartWidget::handleHomeWidgetRequested);

    // The chain starts now; the worker's thread takes the call.
    m_loadingWidget->doTask(StartupTaskWorker::UpdateCheck);
}

void StartWidget::handleProgramSelected(int index)
{
    emit tabChosen(index);
}

void StartWidget::handleHomeWidgetRequested()
{
    const int tab = AppSettings::instance()->value(QStringLiteral("config/defaultTab"), 0).toInt();
    if (tab != 0) {
        emit tabChosen(tab);
        return;
    }
    m_stack->setCurrentIndex(1, false);
    DiscordPresence* presence = m_presence ? m_presence : DiscordPresence::instance();
    presence->updateActivity(QByteArrayLiteral("Choosing an app"));
}
