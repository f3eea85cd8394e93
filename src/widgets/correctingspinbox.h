#pragma once

#include <QSpinBox>

// An integer box that treats numbers outside the range as unfinished input
// (they stay editable) and clamps them when editing ends, reports focus
// changes, and selects its whole text on a double click. Text that is not a
// number is left to QSpinBox. GUI thread only.
class CorrectingSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit CorrectingSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;

signals:
    void focusChanged(bool in);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
