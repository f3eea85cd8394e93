#pragma once

#include <QColor>
#include <QPointF>
#include <QVector>
#include <QWidget>

// The coordinate ruler along the top (horizontal) or left (vertical) edge
// of the 2D map: block coordinate ticks and labels that follow the scene
// view's position and zoom (setParams, fed from SceneView2D::viewUpdated),
// and a blue marker at the cursor's coordinate (setHover, from
// SceneView2D::hoverUpdated).
//
// GUI thread only.
class SceneViewRuler : public QWidget
{
    Q_OBJECT
public:
    explicit SceneViewRuler(bool horizontal);

    // Labels go on every rulerLabelStep(zoom)-th tick of 16 blocks:
    // 2^round(log2(zoom * 8)), at least 1.
    static int rulerLabelStep(float zoom);
    // Ticks every block (0, below zoom 0.25), every 16 (1, up to 2.0) or
    // every 512 blocks (2).
    int tickMode() const { return m_tickMode; }
    // The label text of coordinate `v` (English digits, six significant).
    static QString labelText(double v);

    // One tick as drawn: its coordinate, the pixel along the axis, its
    // length in pixels and whether it carries a label. Only coordinates of
    // the int range get one: no block lies beyond it.
    struct Tick
    {
        double value = 0;
        double pixel = 0;
        int length = 0;
        QColor colour;
        bool label = false;
    };
    // The ticks of the current position, zoom and size, left to right (top
    // to bottom).
    QVector<Tick> ticks() const;
    // The pixel along the axis of the hover marker, its coordinate held to
    // the int range; meaningful while hovering.
    double hoverPixel() const;
    bool isHorizontal() const { return m_horizontal; }

public slots:
    void setParams(QPointF pos, double zoom);
    void setHover(QPointF pos, bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixel along the axis at which coordinate `v` lies.
    double axisPixel(double v, double centre, double length) const;

    bool m_horizontal = true;
    double m_zoom = 1.0;
    QPointF m_pos;
    int m_tickMode = 1;
    QPointF m_hoverPos;
    bool m_hovering = false;
};
