#pragma once

#include <QProxyStyle>

// The application-wide style: a thin proxy over the platform's default style
// that draws no focus rectangles and no native tooltip panel (tooltips take
// their look from the application style sheet), rounds tooltip corners with a
// mask, scales small icons with uiScale() and tunes sub-menu and tree
// expansion behaviour. Every other question goes to the base style unchanged.
// The application owns it once installed with QApplication::setStyle.
class AppStyle : public QProxyStyle
{
public:
    AppStyle();
    ~AppStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
