#pragma once

#include <QColor>
#include <QWidget>

class CorrectingDoubleSpinBox;
class DPILabel;

// A decimal box (7 decimals, no step buttons) with a name label in front of
// it; both switch to the blue focus border while the box has focus. Pages
// read and set values, ranges and signals on `spinBox` directly; the widget
// relays the box's valueChanged. An empty name shows no label. GUI thread only.
class CustomDoubleSpinBox : public QWidget
{
    Q_OBJECT
public:
    CustomDoubleSpinBox(const QString& name, double value, double minimum, double maximum,
                        Qt::Alignment alignment, QWidget* parent = nullptr);

    CorrectingDoubleSpinBox* spinBox;
    DPILabel* nameLabel;

    // Gives the label a fixed width, centres its text and drops its padding;
    // the focus look keeps that form.
    void setNameWidth(int width);

signals:
    void valueChanged(double value);

public slots:
    // Sets the label's text only (visibility stays as built).
    void setName(const QString& name);
    // Silent: the box's change does not reach this widget's valueChanged.
    void setValue(double value, bool silent);
    void setValue(double value);
    // No effect: the colours come from the style sheets.
    void setSpinBoxBackgroundColor(const QColor& color);
    void setNameLabelBackgroundColor(const QColor& color);
    void spinBoxFocusChanged_handler(bool in);
    void spinBoxValueChanged_handler(double value);

private:
    void applySheets(bool focused);

    bool m_fixedNameWidth = false;
};
