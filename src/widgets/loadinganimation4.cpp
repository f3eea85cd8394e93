#include "widgets/loadinganimation4.h"

#include "widgets/animationpause.h"

#include "widgets/twohalfeasing.h"

#include <QPainter>
#include <QPropertyAnimation>

LoadingAnimation4::LoadingAnimation4(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_animation = new QPropertyAnimation(this, "currentOffset");
    m_animation->setDuration(3000);
    m_animation->setKeyValueAt(0.0, 0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setKeyValueAt(1.0, 0.0);
    QEasingCurve easing;
    easing.setCustomType(&twoHalfEasing);
    m_animation->setEasingCurve(easing);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_animation->start();
    pauseWhileHidden(this, m_animation);

}

LoadingAnimation4::~LoadingAnimation4()
{
    m_animation->stop();
    delete m_animation;
}

QRect LoadingAnimation4::barRect(const QRect& rect, const QRect& contents, double offset)
{
    return slidingRect(contents, offset, 4 * rect.height());
}

void LoadingAnimation4::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    const QRect bar = barRect(rect(), contentsRect(), m_value);
    if (bar.width() <= 0 || bar.height() <= 0)
        return;
    painter.setBrush(QColor(0x22, 0x8b, 0xf6));
    painter.drawRect(bar);
}
