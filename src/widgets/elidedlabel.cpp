#include "widgets/elidedlabel.h"

#include "widgets/uiscale.h"

#include <QFontMetrics>
#include <QPainter>

ElidedLabel::ElidedLabel(QWidget* parent) : QFrame(parent) {}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int room = int(width() - 10 * uiScale());
    const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideMiddle, qMax(0, room));
    // Glyphs of another font (a script Lato lacks) or accents stacked above
    // the line may reach past the font's line: they are not cut.
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::TextDontClip, shown);
}

QSize ElidedLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const QFontMetrics fm(font());
    // A whole line of the font, or the height the text's own glyphs take.
    const int line = qMax(fm.height(), m_text.isEmpty() ? 0 : fm.boundingRect(m_text).height());
    return QSize(fm.horizontalAdvance(QChar(0x2026)) + int(10 * uiScale()) + m.left() + m.right(),
                 line + m.top() + m.bottom());
}
