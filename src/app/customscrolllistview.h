#pragma once

#include <QListView>

// A list view whose wheel moves one row per started 120 units of wheel
// delta, in either direction, so that even a tiny delta moves. Horizontal
// wheel events do nothing. GUI thread only.
class CustomScrollListView : public QListView
{
    Q_OBJECT
public:
    explicit CustomScrollListView(QWidget* parent = nullptr);

    // The rows a vertical wheel delta moves: positive scrolls up.
    static int wheelSteps(int delta);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
