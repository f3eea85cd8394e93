#include "widgets/elidedlabel.h"

#include "widgets/uiscale.h"

#include <QFontMetrics>
#include <QPainter>

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    update();
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int room = int(width() - 10 * uiScale());
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideMiddle, qMax(0, room));
    painter.drawText(contentsRect(), Qt::AlignVCenter, shown);
}

QSize ElidedLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(QChar(0x2026)) + int(10 * uiScale()) + m.left() + m.right(),
                 fm.height() + m.top() + m.bottom());
}
