#include "extensions/extensiondragoverlaywidget.h"

#include "widgets/uiscale.h"

#include <QCursor>
#include <QLayout>
#include <QPainter>

#include <algorithm>

ExtensionDragOverlayWidget::ExtensionDragOverlayWidget(QWidget* listWidget, QWidget* parent)
    : QWidget(parent)
    , listWidget(listWidget)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

ExtensionDragOverlayWidget::~ExtensionDragOverlayWidget() = default;

QList<QRect> ExtensionDragOverlayWidget::cardPlaces() const
{
    QList<QRect> places;
    QLayout* list = listWidget->layout();
    for (int i = 0; list && i < list->count() && places.size() < count; ++i) {
        if (QWidget* card = list->itemAt(i)->widget())
            places.append(card->geometry());
    }
    return places;
}

void ExtensionDragOverlayWidget::updateDropIndex()
{
    const int y = listWidget->mapFromGlobal(QCursor::pos()).y();
    dropIndex = 0;
    for (const QRect& card : cardPlaces()) {
        if (y < card.top() + card.height() / 2)
            break;
        ++dropIndex;
    }
}

void ExtensionDragOverlayWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (pixmap.isNull())
        return;
    const double s = uiScale();
    // The pixmap may come from a high-dpi grab: lay it out in logical pixels.
    const QSize size = pixmap.size() / pixmap.devicePixelRatio();
    int top = mapFromGlobal(QCursor::pos()).y() - size.height() / 2;
    top = std::min(top, int(height() - size.height() - 10 * s));
    top = std::max(top, int(57 * s));
    QPainter painter(this);
    painter.setOpacity(0.7);
    painter.drawPixmap(int(10 * s), top, pixmap);
    if (dropIndex != sourceIndex && dropIndex != sourceIndex + 1) {
        painter.setOpacity(1.0);
        painter.setPen(Qt::transparent);
        painter.setBrush(QColor(QStringLiteral("#228bf6")));
        // The list's top in overlay coordinates (below the header, moved
        // by the scroll); the marker sits in the list's spacing above the
        // card that now holds the gap's place.
        const int listY = mapFromGlobal(listWidget->mapToGlobal(QPoint(0, 0))).y();
        const QList<QRect> cards = cardPlaces();
        if (cards.isEmpty())
            return;
        // 5 units above the card in the gap's place, or below the last one.
        const int y = dropIndex < cards.size() ? cards.at(dropIndex).top() - int(5 * s)
                                               : cards.last().bottom() + 1 + int(5 * s);
        painter.drawRect(int(10 * s), listY + y, size.width(), int(4 * s));
    }
}
