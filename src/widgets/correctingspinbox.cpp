#include "widgets/correctingspinbox.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

CorrectingSpinBox::CorrectingSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // A real double click lands on the line edit, never on the box itself.
    lineEdit()->installEventFilter(this);
}

QValidator::State CorrectingSpinBox::validate(QString& text, int& pos) const
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok)
        return QSpinBox::validate(text, pos);
    if (v < qlonglong(minimum()) || v > qlonglong(maximum()))
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void CorrectingSpinBox::fixup(QString& text) const
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok) {
        QSpinBox::fixup(text);
        return;
    }
    text = QString::number(qBound(qlonglong(minimum()), v, qlonglong(maximum())));
}

void CorrectingSpinBox::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    emit focusChanged(true);
}

void CorrectingSpinBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    emit focusChanged(false);
}

void CorrectingSpinBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
}

bool CorrectingSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    // After the line edit's own handling (which selects a word), select all.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
    return QSpinBox::eventFilter(watched, event);
}
