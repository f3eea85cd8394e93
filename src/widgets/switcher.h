#pragma once

#include <QPushButton>

// An on/off toggle: a rounded track (green when on and enabled, grey
// otherwise) with a white round knob at the left (off) or right (on).
// Fixed at 40 × 20 scaled pixels. GUI thread only.
class Switcher : public QPushButton
{
    Q_OBJECT
public:
    explicit Switcher(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
