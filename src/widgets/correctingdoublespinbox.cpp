#include "widgets/correctingdoublespinbox.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QtMath>

CorrectingDoubleSpinBox::CorrectingDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    // A real double click lands on the line edit, never on the box itself.
    lineEdit()->installEventFilter(this);
}

QString CorrectingDoubleSpinBox::textFromValue(double value) const
{
    QString text = QString::number(value, 'f', decimals());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

QValidator::State CorrectingDoubleSpinBox::validate(QString& text, int& pos) const
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // "nan" and "inf" parse but are no values of the box.
    if (!ok || !qIsFinite(v))
        return QDoubleSpinBox::validate(text, pos);
    const int point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && text.size() - point - 1 > decimals())
        return QValidator::Invalid;
    if (v < minimum() || v > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void CorrectingDoubleSpinBox::fixup(QString& text) const
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !qIsFinite(v)) {
        QDoubleSpinBox::fixup(text);
        return;
    }
    text = QString::number(qBound(minimum(), v, maximum()), 'f', decimals());
}

void CorrectingDoubleSpinBox::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    emit focusChanged(true);
}

void CorrectingDoubleSpinBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    emit focusChanged(false);
}

void CorrectingDoubleSpinBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
    QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
}

bool CorrectingDoubleSpinBox::eventFilter(QObject* watched, QEvent* event)
{
    // After the line edit's own handling (which selects a word), select all.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        QTimer::singleShot(0, this, &QAbstractSpinBox::selectAll);
    return QDoubleSpinBox::eventFilter(watched, event);
}
