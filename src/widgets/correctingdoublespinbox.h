#pragma once

#include <QDoubleSpinBox>

// A decimal box that refuses more decimals than allowed, treats numbers
// outside the range as unfinished input (they stay editable) and clamps them
// when editing ends, shows values without trailing zeros and without group
// separators, reports focus changes, and selects its whole text on a double
// click. Text that is not a number is left to QDoubleSpinBox. Numbers are
// read with '.' as the decimal point whatever the locale. GUI thread only.
class CorrectingDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit CorrectingDoubleSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    QString textFromValue(double value) const override;

signals:
    void focusChanged(bool in);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
