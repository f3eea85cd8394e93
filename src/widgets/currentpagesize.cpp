#include "widgets/currentpagesize.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVariant>

namespace {

// The page's own policy while it is hidden.
const char* const kOwnPolicy = "currentPageSize_ownPolicy";

} // namespace

void CurrentPageSize::apply(QStackedWidget* stack)
{
    new CurrentPageSize(stack);
}

CurrentPageSize::CurrentPageSize(QStackedWidget* stack) : QObject(stack), m_stack(stack)
{
    connect(stack, &QStackedWidget::currentChanged, this, &CurrentPageSize::fit);
    // A page added to the stack becomes its child first.
    stack->installEventFilter(this);
    fit();
}

bool CurrentPageSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stack && event->type() == QEvent::ChildAdded)
        fit();
    return QObject::eventFilter(watched, event);
}

void CurrentPageSize::fit()
{
    QWidget* current = m_stack->currentWidget();
    for (QObject* child : m_stack->children()) {
        if (!child->isWidgetType())
            continue;
        auto* page = static_cast<QWidget*>(child);
        const QVariant own = page->property(kOwnPolicy);
        if (page == current) {
            if (own.isValid()) {
                page->setSizePolicy(own.value<QSizePolicy>());
                page->setProperty(kOwnPolicy, QVariant());
            }
        } else if (!own.isValid()) {
            page->setProperty(kOwnPolicy, QVariant::fromValue(page->sizePolicy()));
            page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        }
    }
}
