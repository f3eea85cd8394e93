#pragma once

#include <QPlainTextEdit>

// The string field of the NBT row editor. Return, Enter and Tab with any
// modifiers other than exactly Shift are left unaccepted, so that they reach
// the row editor (commit, focus change); Shift+Return inserts a line break.
// GUI thread only.
class MultilinePlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MultilinePlainTextEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
