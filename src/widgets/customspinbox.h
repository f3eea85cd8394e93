#pragma once

#include <QColor>
#include <QWidget>

class CorrectingSpinBox;
class DPILabel;

// An integer box (no step buttons) with a name label in front of it; both
// switch to the blue focus border while the box has focus. With an empty name
// there is no label and the box is rounded on all four corners. Pages read
// and set values, ranges and signals on `spinBox` directly. Values outside
// the int range are clamped to it. GUI thread only.
class CustomSpinBox : public QWidget
{
    Q_OBJECT
public:
    CustomSpinBox(const QString& name, qint64 value, qint64 minimum, qint64 maximum, Qt::Alignment alignment,
                  QWidget* parent = nullptr);

    CorrectingSpinBox* spinBox;
    DPILabel* nameLabel;

    // Widens the box (never narrows it) so that the longest number of its
    // range shows whole beside the label, group separators and sign
    // included. Call after the range is set.
    void fitWidestValue();

public slots:
    // Sets the label's text only (visibility stays as built).
    void setName(const QString& name);
    // No effect: the colours come from the style sheets.
    void setSpinBoxBackgroundColor(const QColor& color);
    void setNameLabelBackgroundColor(const QColor& color);
    void spinBoxFocusChanged_handler(bool in);

private:
    void applySheets(bool focused);
};
