#pragma once

#include <QObject>

class QStackedWidget;

// Makes a QStackedWidget ask for the sizes of the page on display alone. A
// stack asks for the largest least size of all its pages, so a page that
// needs much room (a map with its panels) would make every other page of
// the stack as large. The helper gives the hidden pages Ignored size
// policies and each page its own back while it shows; a page's explicit
// minimum size (setMinimumSize) still counts, hidden or not.
//
// Not a widget: owned by the stack (a child of it) and living as long as
// it; pages added later are looked after too. GUI thread only.
class CurrentPageSize : public QObject
{
    Q_OBJECT
public:
    // Looks after `stack` from now on. REQUIRES: called once per stack.
    static void apply(QStackedWidget* stack);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CurrentPageSize(QStackedWidget* stack);
    void fit();

    QStackedWidget* m_stack;
};
