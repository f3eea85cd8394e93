#pragma once

#include <QWidget>

class QPropertyAnimation;

// Five pulsing bars, the middle one leading, one cycle per second.
// Runs from construction, looping forever; keeps running while hidden.
// GUI thread only.
class LoadingAnimation2 : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double currentProgress READ getCurrentProgress WRITE setCurrentProgress)
public:
    explicit LoadingAnimation2(QWidget* parent = nullptr);
    ~LoadingAnimation2() override;

    // The animation driving the property (owned by the widget).
    QPropertyAnimation* animation() const { return m_animation; }

public slots:
    double getCurrentProgress() const { return m_value; }
    // Only stores the value; the animation's ticks repaint.
    void setCurrentProgress(double progress) { m_value = progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
    QPropertyAnimation* m_animation;
};
