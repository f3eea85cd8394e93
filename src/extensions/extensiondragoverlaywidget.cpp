#include "extensions/extensiondragoverlaywidget.h"

#include "widgets/uiscale.h"

#include <QCursor>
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

void ExtensionDragOverlayWidget::updateDropIndex()
{
    const double y = listWidget->mapFromGlobal(QCursor::pos()).y();
    const double s = uiScale();
    dropIndex = std::min(count, int((y + 69 * s) / (148 * s)));
    if (dropIndex < 1)
        dropIndex = 0;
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
        painter.drawRect(int(10 * s), int(listY + 148 * s * dropIndex + 5 * s), size.width(), int(4 * s));
    }
}
