#include "editor/multilineplaintextedit.h"

#include <QKeyEvent>

void MultilinePlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool passedOn = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
    if (passedOn && (event->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
