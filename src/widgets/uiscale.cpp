#include "widgets/uiscale.h"

#include <QAbstractButton>
#include <QLayout>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <QtMath>

namespace {

float g_dpiScale = 1.0f;
float g_userScale = 1.0f;

const char* const kDpiApplied = "DPI_applied";

QMargins scaledMargins(const QMargins& m, float s)
{
    return QMargins(qRound(m.left() * s), qRound(m.top() * s), qRound(m.right() * s), qRound(m.bottom() * s));
}

} // namespace

float uiScale()
{
    return g_dpiScale * g_userScale;
}

int scaledPixels(double length)
{
    return int(length * uiScale());
}

QString cssNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QString scaledCss(double length)
{
    return cssNumber(length * uiScale());
}

QString scaledCssPx(double length)
{
    return scaledCss(length) + QStringLiteral("px");
}

float dpiScale()
{
    return g_dpiScale;
}

float userScale()
{
    return g_userScale;
}

void setUiScaleFactors(float dpiFactor, float userFactor)
{
    g_dpiScale = dpiFactor;
    g_userScale = userFactor;
}

int shippedFontWeight(int weight)
{
    if (weight > 99)
        return weight >= 600 ? QFont::Bold : QFont::Normal;
    return weight;
}

QFont scaledFont(const QString& family, int pointSize, int weight, bool italic)
{
    QFont font(family, pointSize, shippedFontWeight(weight), italic);
    const int pixels96 = qRound(pointSize * 1.3333333333333333);
    font.setPixelSize(qMax(1, int(uiScale() * pixels96)));
    return font;
}

void setScaledFontSize(QWidget* widget, int pointSize)
{
    if (!widget)
        return;
    widget->setFont(scaledFont(QStringLiteral("Lato"), pointSize, widget->font().weight(), false));
    widget->update();
}

void setFontWeight(QWidget* widget, int weight)
{
    if (!widget)
        return;
    QFont font = widget->font();
    const int w = shippedFontWeight(weight);
    if (w >= 0)
        font.setWeight(w);
    widget->setFont(font);
    widget->update();
}

void applyDpiToWidget(QWidget* widget)
{
    if (!widget || widget->property(kDpiApplied).toBool())
        return;
    const float s = uiScale();
    const QRect g = widget->geometry();
    widget->setGeometry(int(g.x() * s), int(g.y() * s), int(g.width() * s), int(g.height() * s));
    widget->setContentsMargins(scaledMargins(widget->contentsMargins(), s));
    widget->setProperty(kDpiApplied, true);
}

void applyDpiToLayout(QLayout* layout)
{
    if (!layout || layout->property(kDpiApplied).toBool())
        return;
    const float s = uiScale();
    const int spacing = layout->spacing();
    if (spacing >= 0)
        layout->setSpacing(int(spacing * s));
    layout->setContentsMargins(scaledMargins(layout->contentsMargins(), s));
    layout->setProperty(kDpiApplied, true);
}

void applyDpiToChildren(QWidget* widget)
{
    if (!widget)
        return;
    const QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    for (QWidget* w : widgets)
        applyDpiToWidget(w);
    const QList<QLayout*> layouts = widget->findChildren<QLayout*>();
    for (QLayout* l : layouts)
        applyDpiToLayout(l);
}

void setCheckedProperty(QAbstractButton* button, bool checked)
{
    if (!button)
        return;
    button->setChecked(checked);
    button->setProperty("checked", checked ? QStringLiteral("true") : QStringLiteral("false"));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}
