#pragma once

#include <QColor>
#include <QObject>

class QAbstractScrollArea;
class QScrollBar;

// Gives a scroll area thin rounded scroll bars without arrow buttons, laid
// over its bottom and right edges, inset by `margin`; a bar with nothing to
// scroll draws nothing (property "hideHandle" = "true"). The area's view
// keeps its whole size: the area's own bar policies are set to always off
// (the bars still scroll; they are the area's). Not a widget: a helper owned
// by the area it styles (a child of it), living as long as the area.
// Replaces the area's style sheet. GUI thread only.
class CustomScrollArea : public QObject
{
    Q_OBJECT
public:
    // thickness and margin are unscaled pixels. The page colour keeps its
    // alpha; the handle colour's alpha is ignored.
    CustomScrollArea(QAbstractScrollArea* area, const QColor& handleColor, int thickness, int margin,
                     const QColor& pageColor);

    QScrollBar* horizontalBar() const { return m_horizontal; }
    QScrollBar* verticalBar() const { return m_vertical; }

    // The sheets of the bars' track and handle (scaled numbers included);
    // the bars get them with lines that take away their arrow buttons and
    // the track of a bar with nothing to scroll.
    static QString horizontalSheet(const QColor& handleColor, int thickness, const QColor& pageColor);
    static QString verticalSheet(const QColor& handleColor, int thickness, const QColor& pageColor);

public slots:
    void verticalRangeChanged();
    void horizontalRangeChanged();

private:
    QScrollBar* m_horizontal;
    QScrollBar* m_vertical;
};
