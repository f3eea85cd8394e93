#pragma once

#include <QWidget>

class QPropertyAnimation;

// A rotating ring with a bright head fading around it, one turn per 1.5 s.
// Runs from construction, looping forever; paused while hidden.
// GUI thread only.
class LoadingAnimation : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double currentAngle READ getCurrentAngle WRITE setCurrentAngle)
public:
    explicit LoadingAnimation(QWidget* parent = nullptr);
    ~LoadingAnimation() override;

    // The animation driving the property (owned by the widget).
    QPropertyAnimation* animation() const { return m_animation; }

public slots:
    double getCurrentAngle() const { return m_value; }
    // Only stores the value; the animation's ticks repaint.
    void setCurrentAngle(double angle) { m_value = angle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
    QPropertyAnimation* m_animation;
};
