#include "app/customscrolllistview.h"

#include <QScrollBar>
#include <QWheelEvent>

CustomScrollListView::CustomScrollListView(QWidget* parent) : QListView(parent) {}

int CustomScrollListView::wheelSteps(int delta)
{
    // Truncating division, rounded away from zero by the 119.
    return delta > 0 ? (delta + 119) / 120 : (delta - 119) / 120;
}

void CustomScrollListView::wheelEvent(QWheelEvent* event)
{
    // A wheel event is horizontal when it moves more sideways than up or down.
    const QPoint delta = event->angleDelta();
    if (qAbs(delta.x()) > qAbs(delta.y())) {
        event->accept();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() - wheelSteps(delta.y()));
    event->accept();
}
