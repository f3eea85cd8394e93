#include "widgets/closeabletabwidget.h"

#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTabBar>
#include <QToolTip>

namespace {

// Each tab as wide as its own name asks, up to a cap; a longer name is
// elided in its middle (a UUID keeps both ends) and shows whole in the
// tab's tool tip unless the tab has a tool tip of its own.
class FileTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

    int widest() const { return int(CloseableTabWidget::kWidestTab * uiScale()); }
    bool cut(int index) const { return QTabBar::tabSizeHint(index).width() > widest(); }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        size.setWidth(qMin(size.width(), widest()));
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int index = tabAt(help->pos());
            if (index >= 0 && tabToolTip(index).isEmpty() && cut(index)) {
                QToolTip::showText(help->globalPos(), tabText(index), this, tabRect(index));
                return true;
            }
        }
        return QTabBar::event(event);
    }
};

} // namespace

CloseableTabWidget::CloseableTabWidget(QWidget* parent) : QTabWidget(parent)
{
    setTabBar(new FileTabBar(this));
    tabBar()->setElideMode(Qt::ElideMiddle);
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
