#pragma once

#include <QPropertyAnimation>
#include <QPushButton>

// The button that starts a prune. A click does nothing: the user must hold a
// mouse button (any of them) on it for the hold duration, 5 seconds. While it
// is held a white pie grows clockwise from 12 o'clock near the left edge and
// closes into a full disc at the end; then the button emits pruneRequested()
// once. Releasing earlier cancels and emits nothing. The push button's own
// press handling is never used, so a mouse press never shows the button down
// and never emits pressed() or clicked(); keyboard activation may emit those,
// but never pruneRequested().
//
// A hold also ends, emitting nothing, when the button is hidden or disabled
// while it runs: the release would then never reach it, and a prune must not
// start by itself after the user let go.
//
// Built without a parent; the layout that shows it adopts it. GUI thread only:
// the hold animation runs on the GUI thread's event loop.
class PruneButton : public QPushButton
{
    Q_OBJECT
    // Degrees of the pie, 0 to 360. Written by the hold animation; repaints.
    Q_PROPERTY(double pieAngle READ pieAngle WRITE setPieAngle)
public:
    // How long a hold lasts by default, in milliseconds.
    static constexpr int kHoldDuration = 5000;

    PruneButton();
    ~PruneButton() override;

    PruneButton(const PruneButton&) = delete;
    PruneButton& operator=(const PruneButton&) = delete;

    double pieAngle() const { return m_pieAngle; }
    void setPieAngle(double angle);

    // The hold duration in milliseconds (kHoldDuration unless changed).
    int holdDuration() const;
    // Changes the hold duration; tests shorten it. Takes effect at the next press.
    void setHoldDuration(int milliseconds);
    // The animation that drives pieAngle over a hold; running exactly while
    // the button is held. The button keeps ownership.
    QPropertyAnimation* holdAnimation() { return &animation; }

    // The push button's hints with the width corrected when the UI scale is
    // not the screen's own DPI factor (logical dpi / 96): width divided by
    // that factor, truncated; height unchanged.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The button has been held for the whole hold duration.
    void pruneRequested();

public slots:
    // The end of the hold animation: emits pruneRequested().
    void buttonHeld();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize dpiCorrected(QSize hint) const;
    void cancelHold();

    // By value and without a parent: the button owns it as a member.
    QPropertyAnimation animation;
    double m_pieAngle = 0.0;
};
