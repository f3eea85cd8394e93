#include "widgets/animationpause.h"

#include <QAbstractAnimation>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class PauseWhileHidden : public QObject
{
public:
    PauseWhileHidden(QWidget* widget, QAbstractAnimation* animation)
        : QObject(widget)
        , animation(animation)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (animation) {
            if (event->type() == QEvent::Show && animation->state() == QAbstractAnimation::Paused)
                animation->resume();
            else if (event->type() == QEvent::Hide && animation->state() == QAbstractAnimation::Running)
                animation->pause();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractAnimation> animation;
};

} // namespace

void pauseWhileHidden(QWidget* widget, QAbstractAnimation* animation)
{
    new PauseWhileHidden(widget, animation);
}
