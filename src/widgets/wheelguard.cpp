#include "widgets/wheelguard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

QPointer<WheelGuard> s_guard;

} // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

void WheelGuard::install()
{
    if (s_guard || !qApp)
        return;
    s_guard = new WheelGuard(qApp);
    qApp->installEventFilter(s_guard);
    // Widgets polished before the guard came see no polish event again.
    for (QWidget* widget : QApplication::allWidgets())
        takeFocusPolicy(widget);
}

bool WheelGuard::isGuarded(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

void WheelGuard::takeFocusPolicy(QWidget* widget)
{
    // A widget that takes no focus at all keeps its policy.
    if (isGuarded(widget) && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Polish:
        takeFocusPolicy(widget);
        break;
    case QEvent::Wheel:
        if (isGuarded(widget) && !widget->hasFocus()) {
            // Unaccepted, the wheel goes on to the parents in turn: the
            // scroll area around the control scrolls.
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
