#include "widgets/custombutton.h"

#include "widgets/uiscale.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QImage>
#include <QPainter>
#include <QStyleOption>

CustomButton::CustomButton(QWidget* parent) : QPushButton(parent)
{
    setFont(scaledFont(QStringLiteral("Lato"), 12, 600, false));
    setStyleSheet(QStringLiteral("CustomButton {background-repeat: none; background-position: center;} "
                                 "CustomButton[transparent=\"true\"]{background-color: transparent; "
                                 "border-color: transparent;}"));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) { setCheckedProperty(this, checked); });
}

void CustomButton::setPixmap(const QPixmap& pixmap)
{
    m_pixmap = pixmap;
    update();
}

void CustomButton::setHoverPixmap(const QPixmap& pixmap)
{
    m_hoverPixmap = pixmap;
    update();
}

void CustomButton::setCheckedPixmap(const QPixmap& pixmap)
{
    m_checkedPixmap = pixmap;
    update();
}

void CustomButton::setTransformationMode(Qt::TransformationMode mode)
{
    m_transformationMode = mode;
    update();
}

void CustomButton::setContentAlignment(Qt::Alignment alignment)
{
    m_contentAlignment = alignment;
    update();
}

void CustomButton::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    update();
}

void CustomButton::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void CustomButton::setHoverTextColor(const QColor& color)
{
    m_hoverTextColor = color;
    update();
}

void CustomButton::setSpacing(int pixels)
{
    m_spacing = pixels;
    update();
}

void CustomButton::setIndicatorVisible(bool visible)
{
    m_indicatorVisible = visible;
    update();
}

void CustomButton::setIndicatorColor(const QColor& color)
{
    m_indicatorColor = color;
    update();
}

void CustomButton::setIndicatorAlignment(Qt::Alignment alignment)
{
    m_indicatorAlignment = alignment;
    update();
}

void CustomButton::setTextVisible(bool visible)
{
    m_textVisible = visible;
    update();
}

void CustomButton::setVerticalOffset(int pixels)
{
    m_verticalOffset = pixels;
    update();
}

QSize CustomButton::dpiCorrected(QSize hint) const
{
    // Fixed sizes are set scaled by the callers; the push button's own hint
    // already follows the screen, so only the user's part remains in it.
    const double dpiFactor = QApplication::desktop()->logicalDpiX() / 96.0;
    if (uiScale() == float(dpiFactor) || dpiFactor <= 0.0)
        return hint;
    return QSize(int(hint.width() / dpiFactor), hint.height());
}

QSize CustomButton::sizeHint() const
{
    return dpiCorrected(QPushButton::sizeHint());
}

QSize CustomButton::minimumSizeHint() const
{
    return dpiCorrected(QPushButton::minimumSizeHint());
}

void CustomButton::enterEvent(QEvent*)
{
    m_hovered = true;
    emit hovered(true);
    update();
}

void CustomButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    emit hovered(false);
    update();
}

void CustomButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics fm = painter.fontMetrics();
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, this);

    const float s = uiScale();
    const bool enabled = isEnabled();
    const bool highlighted = m_hovered || isChecked();

    QPixmap chosen = m_pixmap;
    if (isChecked() && !m_checkedPixmap.isNull())
        chosen = m_checkedPixmap;
    if (highlighted && !m_hoverPixmap.isNull() && enabled)
        chosen = m_hoverPixmap;

    if (!chosen.isNull() && !enabled) {
        QImage faded = chosen.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faded.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), int(qAlpha(line[x]) * 0.35));
        }
        chosen = QPixmap::fromImage(faded);
    }

    const QString label = text();
    const bool drawText = !label.isEmpty() && m_textVisible;
    const int tw = drawText ? fm.horizontalAdvance(label) : 0;
    const int th = drawText ? fm.height() : 0;
    const int iw = chosen.isNull() ? 0 : int(s * iconSize().width());
    const int ih = chosen.isNull() ? 0 : int(s * iconSize().height());
    const bool horizontal = m_orientation == Qt::Horizontal;
    int sp = m_spacing;
    if ((horizontal && (tw == 0 || iw == 0)) || (!horizontal && (th == 0 || ih == 0)))
        sp = 0;

    const int cw = horizontal ? iw + tw + sp : qMax(iw, tw);
    const int ch = horizontal ? qMax(ih, th) : ih + th + sp;
    const int W = width();
    const int H = height();
    const QRect contents = contentsRect();

    // Right alignment with the vertical orientation places as left alignment.
    enum class Place { Center, Left, Right };
    Place place = Place::Left;
    if (m_contentAlignment == Qt::AlignCenter)
        place = Place::Center;
    else if (m_contentAlignment & Qt::AlignRight)
        place = horizontal ? Place::Right : Place::Left;

    if (drawText) {
        int tx = 0;
        int ty = 0;
        if (horizontal) {
            switch (place) {
            case Place::Center:
                tx = (W - cw) / 2 + iw + sp;
                ty = (H - th) / 2 + m_verticalOffset;
                break;
            case Place::Left:
                tx = iw + sp;
                ty = (H - th) / 2;
                break;
            case Place::Right:
                tx = W - iw - tw - sp;
                ty = (H - th) / 2;
                break;
            }
        } else if (place == Place::Center) {
            tx = (W - tw) / 2;
            ty = (H - ch) / 2 + ih + sp + m_verticalOffset;
        } else {
            tx = 0;
            ty = (H - ch) / 2 + ih + sp;
        }
        painter.setPen(highlighted && enabled ? m_hoverTextColor : m_textColor);
        painter.drawText(QRect(contents.left() + tx, contents.top() + ty, tw, th), Qt::AlignLeft | Qt::AlignTop,
                         label);
    }

    if (!chosen.isNull()) {
        int ix = 0;
        int iy = 0;
        if (horizontal) {
            iy = (H - ih) / 2;
            ix = place == Place::Center ? (W - cw) / 2 : place == Place::Right ? W - iw : 0;
        } else {
            iy = (H - ch) / 2;
            ix = place == Place::Center ? (W - iw) / 2 : 0;
        }
        iy += m_verticalOffset;
        if (iw > 0 && ih > 0) {
            const QPixmap drawn = chosen.scaled(iw, ih, Qt::KeepAspectRatioByExpanding, m_transformationMode);
            painter.drawPixmap(contents.left() + ix, contents.top() + iy, drawn);
        }
    }

    if (isChecked() && m_indicatorVisible) {
        const int k = int(3 * s);
        QRect bar;
        if (m_indicatorAlignment == Qt::AlignLeft)
            bar = QRect(0, 0, k, H);
        else if (m_indicatorAlignment == Qt::AlignTop)
            bar = QRect(0, 0, W, k);
        else if (m_indicatorAlignment == Qt::AlignBottom)
            bar = QRect(0, int(H - 3 * s), W, k);
        if (bar.isValid())
            painter.fillRect(bar, QBrush(m_indicatorColor, Qt::SolidPattern));
    }
}
