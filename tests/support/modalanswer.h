#pragma once

// Answering what runs its own event loop (a popup menu, a modal dialog):
// the answer is set up before the call that opens it and given from a timer.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace vxltest {

// Runs `act` every 20 ms from the event loop until it returns true. The
// timer dies with `context`, so no answer outlives the test that set it up.
inline void whenReady(QObject* context, const std::function<bool()>& act)
{
    auto* timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Answers the next modal dialog of class Dialog once it is shown.
template <typename Dialog>
void answerDialog(QObject* context, const std::function<void(Dialog*)>& answer)
{
    whenReady(context, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return false;
        answer(dialog);
        return true;
    });
}

// Answers the next popup menu: records its entries' texts into `entries`,
// then picks `entry` with the keyboard, or closes the menu when it has no
// such entry.
inline void answerMenu(QObject* context, QStringList* entries, const QString& entry)
{
    whenReady(context, [entries, entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            *entries << action->text();
            if (action->text() == entry)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
        return true;
    });
}

} // namespace vxltest
