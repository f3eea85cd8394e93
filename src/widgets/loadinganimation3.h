#pragma once

#include <QWidget>

class QPropertyAnimation;

// A pill sliding to and fro in a pill-shaped track, one round trip per 2 s;
// it starts 1200 ms into the period, on its way back.
// Runs from construction, looping forever; paused while hidden.
// GUI thread only.
class LoadingAnimation3 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double currentOffset READ getCurrentOffset WRITE setCurrentOffset)
public:
    explicit LoadingAnimation3(QWidget* parent = nullptr);
    ~LoadingAnimation3() override;

    // The animation driving the property (owned by the widget).
    QPropertyAnimation* animation() const { return m_animation; }

    // The pill for a widget rectangle, its contents rectangle and an offset in [0, 1]
    // (left and right inclusive).
    static QRect pillRect(const QRect& rect, const QRect& contents, double offset);

public slots:
    double getCurrentOffset() const { return m_value; }
    // Only stores the value; the animation's ticks repaint.
    void setCurrentOffset(double offset) { m_value = offset; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
    QPropertyAnimation* m_animation;
};
