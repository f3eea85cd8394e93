#pragma once

#include <QPixmap>
#include <QWidget>

// The transparent layer over the extensions page that draws the card being
// dragged and the marker of the gap it would land in, and works out that gap
// from the cursor. It lets every mouse event through. GUI thread only.
//
// Gaps: 0 is above the first card, `count` below the last. The cursor is in
// the gap below a card once it has passed the card's middle. With cards of
// the usual 138 units and the list's spacing of 10 (rows of 148) that is
// gap int((y + 69 s) / (148 s)), y in the list's coordinates and s the UI
// scale, clamped to 0 … count; a card that grew to show a long message
// moves the gaps below it by as much.
class ExtensionDragOverlayWidget : public QWidget
{
    Q_OBJECT
public:
    // `listWidget`: the content widget of the installed list; not owned.
    ExtensionDragOverlayWidget(QWidget* listWidget, QWidget* parent = nullptr);
    ~ExtensionDragOverlayWidget() override;

    // Sets dropIndex from the cursor's current position.
    void updateDropIndex();

    // Fields, in order.
    QWidget* listWidget;
    int dropIndex = 0;
    int sourceIndex = 0;
    QPixmap pixmap; // a grab of the dragged card; null when no drag is under way
    int count = 0;  // installed cards, set by every rebuild of the list

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The places of the first `count` cards of the list's layout, top to
    // bottom, in the list's coordinates.
    QList<QRect> cardPlaces() const;
};
