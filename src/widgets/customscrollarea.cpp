#include "widgets/customscrollarea.h"

#include "widgets/uiscale.h"

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>

namespace {

// Added to the bars' sheets. The thin bars have no arrow buttons: left to
// the style, each end of a bar drew a small outlined box, also on a bar with
// nothing to scroll. Such a bar draws nothing at all: its track showed as a
// pixel-wide sliver at each end of the hidden handle.
const QLatin1String kBarsBare("QScrollBar::add-line, QScrollBar::sub-line{width: 0px; height: 0px; border: none; "
                              "background: none;}QScrollBar[hideHandle=\"true\"]::add-page, "
                              "QScrollBar[hideHandle=\"true\"]::sub-page{background: transparent;}");

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

void markHandle(QScrollBar* bar)
{
    if (!bar)
        return;
    const bool empty = bar->minimum() == bar->maximum();
    bar->setProperty("hideHandle", QString::fromLatin1(empty ? "true" : "false"));
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
}

} // namespace

QString CustomScrollArea::horizontalSheet(const QColor& handleColor, int thickness, const QColor& pageColor)
{
    const QString r = num(uiScale() * (thickness / 2));
    const QString P = pageColor.name(QColor::HexArgb);
    const QString H = handleColor.name(QColor::HexRgb);
    return QStringLiteral("QScrollBar{background: transparent; border: none;}"
                          "QScrollBar::add-page, QScrollBar::sub-page{background: ")
        + P + QStringLiteral(";}QScrollBar::sub-page{border-top-left-radius: ") + r
        + QStringLiteral("px; border-bottom-left-radius: ") + r
        + QStringLiteral("px;}QScrollBar::add-page{border-top-right-radius: ") + r
        + QStringLiteral("px; border-bottom-right-radius: ") + r + QStringLiteral("px;}QScrollBar:handle{background: ")
        + H + QStringLiteral("; border-radius: ") + r
        + QStringLiteral("px;}QScrollBar:handle[hideHandle=\"true\"]{background: transparent;}");
}

QString CustomScrollArea::verticalSheet(const QColor& handleColor, int thickness, const QColor& pageColor)
{
    const QString r = num(uiScale() * (thickness / 2));
    const QString P = pageColor.name(QColor::HexArgb);
    const QString H = handleColor.name(QColor::HexRgb);
    return QStringLiteral("QScrollBar{background: transparent; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page{background: ")
        + P + QStringLiteral(";}QScrollBar::sub-page{border-top-left-radius: ") + r
        + QStringLiteral("px; border-top-right-radius: ") + r
        + QStringLiteral("px;}QScrollBar::add-page{border-bottom-left-radius: ") + r
        + QStringLiteral("px; border-bottom-right-radius: ") + r + QStringLiteral("px;}QScrollBar:handle{background: ")
        + H + QStringLiteral("; border-radius: ") + r
        + QStringLiteral("px;}QScrollBar:handle[hideHandle=\"true\"]{background: transparent;}");
}

CustomScrollArea::CustomScrollArea(QAbstractScrollArea* area, const QColor& handleColor, int thickness, int margin,
                                   const QColor& pageColor)
    : QObject(area), m_horizontal(area->horizontalScrollBar()), m_vertical(area->verticalScrollBar())
{
    area->setStyleSheet(QStringLiteral("QScrollArea{border: none;}"));
    // The bars lie over the area's edges, so the area keeps no room of its
    // own for them: where it would, its view stopped short of the edge and
    // left an empty strip beside the bar drawn over it.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const float s = uiScale();

    m_horizontal->setParent(area);
    m_horizontal->setFixedHeight(int(s * thickness));
    m_horizontal->setStyleSheet(horizontalSheet(handleColor, thickness, pageColor) + kBarsBare);
    connect(m_horizontal, &QScrollBar::rangeChanged, this, &CustomScrollArea::horizontalRangeChanged);

    m_vertical->setParent(area);
    m_vertical->setFixedWidth(int(s * thickness));
    m_vertical->setStyleSheet(verticalSheet(handleColor, thickness, pageColor) + kBarsBare);
    connect(m_vertical, &QScrollBar::rangeChanged, this, &CustomScrollArea::verticalRangeChanged);

    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(thickness + margin, thickness + margin, margin, margin);
    grid->setSpacing(0);
    grid->addWidget(m_horizontal, 1, 0, Qt::AlignBottom);
    grid->addWidget(m_vertical, 0, 1, Qt::AlignRight);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    verticalRangeChanged();
    horizontalRangeChanged();
}

void CustomScrollArea::verticalRangeChanged()
{
    markHandle(m_vertical);
}

void CustomScrollArea::horizontalRangeChanged()
{
    markHandle(m_horizontal);
}
