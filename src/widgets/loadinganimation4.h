#pragma once

#include <QWidget>

class QPropertyAnimation;

// A thin bar sliding to and fro without a track, one round trip per 3 s.
// Runs from construction, looping forever; paused while hidden.
// GUI thread only.
class LoadingAnimation4 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double currentOffset READ getCurrentOffset WRITE setCurrentOffset)
public:
    explicit LoadingAnimation4(QWidget* parent = nullptr);
    ~LoadingAnimation4() override;

    // The animation driving the property (owned by the widget).
    QPropertyAnimation* animation() const { return m_animation; }

    // The bar for a widget rectangle, its contents rectangle and an offset in [0, 1]
    // (left and right inclusive).
    static QRect barRect(const QRect& rect, const QRect& contents, double offset);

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
