#pragma once

#include <QWidget>

// A pill-shaped progress bar painted by hand: a dark track with semicircular
// ends and a bar clipped to it, in one of three colours. The fields are read
// and written directly by the pages (repaint after writing). GUI thread only.
class CustomProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit CustomProgressBar(QWidget* parent = nullptr);

    // Value of a full bar.
    double maximum = 100.0;
    double value = 0.0;
    // 0: bar in proportion to value / maximum (full when they are equal);
    // 1: full bar; anything else: no bar.
    int state = 0;
    // 0 green, 1 orange, 2 red; anything else draws the bar in the track colour.
    int colorIndex = 0;

    void setColor(int index);
    void setState(int newState);
    // The filled fraction drawn for state 0, within [0, 1].
    double fillFraction() const;

public slots:
    void updateProgress(int newValue);
    // value / maximum in whole percent, truncated; a maximum of 0 gives 100
    // (0 for a negative value).
    int getPercentage();

protected:
    void paintEvent(QPaintEvent* event) override;
};
