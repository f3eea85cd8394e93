#pragma once

#include <QPoint>
#include <QVector>
#include <QWidget>

// A vertical range slider for integers: a dark rounded track with labelled
// ticks and two green handles, the upper for the top of the range and the
// lower for its bottom. One value unit is one pixel (times uiScale()), so the
// slider is (maximum − minimum + 24) × s high; value v lies at
// y = H − (v − minimum + 12) × s. Dragging keeps the lower value at or below
// the upper one; the setters only clamp into the range. GUI thread only.
class DualSlider : public QWidget
{
    Q_OBJECT
public:
    explicit DualSlider(QWidget* parent = nullptr);

    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void addTick(int value);

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int currentMin() const { return m_currentMin; }
    int currentMax() const { return m_currentMax; }
    const QVector<int>& ticks() const { return m_ticks; }
    QWidget* upperHandle() const { return m_upperHandle; }
    QWidget* lowerHandle() const { return m_lowerHandle; }

signals:
    void currentMinChanged(int currentMin);
    void currentMaxChanged(int currentMax);

public slots:
    // Clamped into the range; emits currentMinChanged when the value changes.
    void setCurrentMin(int currentMin);
    // Clamped into the range; emits nothing (only dragging reports the top).
    void setCurrentMax(int currentMax);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int clampToRange(int value) const;
    void updateHeight();
    void layoutHandles();

    int m_minimum = 0;
    int m_maximum = 0;
    int m_minAtPress = 0;
    int m_maxAtPress = 0;
    int m_currentMin = 0;
    int m_currentMax = 0;
    bool m_draggingMax = false;
    bool m_draggingMin = false;
    QPoint m_maxPressPos;
    QPoint m_minPressPos;
    QVector<int> m_ticks;
    QWidget* m_upperHandle;
    QWidget* m_lowerHandle;
};
