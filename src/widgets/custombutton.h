#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>

// The push button of the whole interface. It paints itself: an optional
// pixmap (separate pixmaps for hover and checked), an optional text, an
// optional indicator bar while checked, over its style-sheet background.
// Every size it draws is multiplied by uiScale(); callers set scaled values
// for `spacing` and `verticalOffset` themselves.
//
// The property "checked" always mirrors the checked state ("true"/"false"),
// and "transparent" = "true" makes the background and border transparent.
// GUI thread only.
class CustomButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CustomButton(QWidget* parent = nullptr);

    QPixmap pixmap() const { return m_pixmap; }
    QPixmap hoverPixmap() const { return m_hoverPixmap; }
    QPixmap checkedPixmap() const { return m_checkedPixmap; }
    bool isHovered() const { return m_hovered; }
    Qt::TransformationMode transformationMode() const { return m_transformationMode; }
    Qt::Alignment contentAlignment() const { return m_contentAlignment; }
    Qt::Orientation orientation() const { return m_orientation; }
    QColor textColor() const { return m_textColor; }
    QColor hoverTextColor() const { return m_hoverTextColor; }
    int spacing() const { return m_spacing; }
    bool indicatorVisible() const { return m_indicatorVisible; }
    QColor indicatorColor() const { return m_indicatorColor; }
    Qt::Alignment indicatorAlignment() const { return m_indicatorAlignment; }
    bool textVisible() const { return m_textVisible; }
    int verticalOffset() const { return m_verticalOffset; }

    // Each setter repaints.
    void setPixmap(const QPixmap& pixmap);
    void setHoverPixmap(const QPixmap& pixmap);
    void setCheckedPixmap(const QPixmap& pixmap);
    void setTransformationMode(Qt::TransformationMode mode);
    // Qt::AlignCenter, Qt::AlignLeft or Qt::AlignRight.
    void setContentAlignment(Qt::Alignment alignment);
    // Horizontal: icon left of the text; vertical: icon above the text.
    void setOrientation(Qt::Orientation orientation);
    void setTextColor(const QColor& color);
    void setColor(const QColor& color) { setTextColor(color); }
    void setHoverTextColor(const QColor& color);
    void setSpacing(int pixels);
    void setIndicatorVisible(bool visible);
    void setIndicatorColor(const QColor& color);
    // Qt::AlignLeft, Qt::AlignTop or Qt::AlignBottom; anything else draws no bar.
    void setIndicatorAlignment(Qt::Alignment alignment);
    void setTextVisible(bool visible);
    void setVerticalOffset(int pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hovered(bool hovered);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QSize dpiCorrected(QSize hint) const;

    QPixmap m_pixmap;
    QPixmap m_hoverPixmap;
    QPixmap m_checkedPixmap;
    bool m_hovered = false;
    Qt::TransformationMode m_transformationMode = Qt::SmoothTransformation;
    Qt::Alignment m_contentAlignment = Qt::AlignCenter;
    Qt::Orientation m_orientation = Qt::Horizontal;
    QColor m_textColor = Qt::white;
    QColor m_hoverTextColor = Qt::white;
    int m_spacing = 4;
    bool m_indicatorVisible = false;
    QColor m_indicatorColor;
    Qt::Alignment m_indicatorAlignment;
    bool m_textVisible = true;
    int m_verticalOffset = 0;
};
