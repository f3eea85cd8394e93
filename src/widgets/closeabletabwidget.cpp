#include "widgets/closeabletabwidget.h"

#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>

CloseableTabWidget::CloseableTabWidget(QWidget* parent) : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
    m_closeShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    m_closeShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_closeShortcut, &QShortcut::activated, this, &CloseableTabWidget::closeCurrentTab);
}

void CloseableTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    emit countChanged(count());
}

void CloseableTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    const float s = uiScale();
    IconStore* icons = IconStore::instance();
    // The tab bar takes ownership of the button.
    auto* button = new CustomButton;
    button->setObjectName(QStringLiteral("tabCloseButton"));
    button->setSpacing(int(0 * s));
    button->setTextVisible(false);
    button->setPixmap(icons->close);
    button->setHoverPixmap(icons->closeHover);
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(int(26 * s), int(20 * s));
    button->setStyleSheet(QStringLiteral("background-color: transparent;"));
    tabBar()->setTabButton(index, QTabBar::LeftSide, button);
    connect(button, &QAbstractButton::clicked, this, &CloseableTabWidget::closeButton_clicked);
    emit tabAdded();
    emit countChanged(count());
}

void CloseableTabWidget::setChangeMade(int index, bool changeMade)
{
    QWidget* page = widget(index);
    if (!page)
        return;
    if (auto* button = qobject_cast<CustomButton*>(tabBar()->tabButton(index, QTabBar::LeftSide))) {
        IconStore* icons = IconStore::instance();
        button->setPixmap(changeMade ? icons->changeMade : icons->close);
        button->repaint();
    }
    page->setProperty("changeMade", changeMade);
}

void CloseableTabWidget::closeCurrentTab()
{
    closeTab(currentIndex());
}

void CloseableTabWidget::closeButton_clicked()
{
    QObject* button = sender();
    for (int i = 0; i < count(); ++i) {
        if (tabBar()->tabButton(i, QTabBar::LeftSide) == button) {
            closeTab(i);
            return;
        }
    }
}

void CloseableTabWidget::closeTab(int index)
{
    QWidget* page = widget(index);
    if (!page)
        return;
    if (page->property("changeMade").toBool()) {
        SmallDialog question(dialogHost(), tr("Unsaved changes"),
                             tr("Are you sure you want to close this file without saving?"), 1, QString(), QString(),
                             false);
        // Only an explicit "Yes" (0) discards the changes; "No" and a
        // dismissal keep the tab.
        if (question.exec() != 0)
            return;
    }
    emit tabClosed(page);
    if (count() == 0)
        emit allTabsClosed();
}

bool CloseableTabWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::MiddleButton) {
            const int index = tabBar()->tabAt(press->pos());
            if (index != -1) {
                // A receiver of allTabsClosed() may delete this widget, and
                // with it the tab bar: then the press must go no further.
                QPointer<CloseableTabWidget> alive(this);
                closeTab(index);
                if (!alive)
                    return true;
            }
        }
        setFocus(Qt::MouseFocusReason);
    }
    return QObject::eventFilter(watched, event);
}
