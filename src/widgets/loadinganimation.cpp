#include "widgets/loadinganimation.h"

#include "widgets/animationpause.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

LoadingAnimation::LoadingAnimation(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_animation = new QPropertyAnimation(this, "currentAngle");
    m_animation->setDuration(1500);
    m_animation->setStartValue(360.0);
    m_animation->setEndValue(0.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_animation->start();
    pauseWhileHidden(this, m_animation);
}

LoadingAnimation::~LoadingAnimation()
{
    m_animation->stop();
    delete m_animation;
}



void LoadingAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    const QRect k = contentsRect();
    const int cx = (k.left() + k.right()) / 2;
    const int cy = (k.top() + k.bottom()) / 2;
    const int ax = (k.right() - k.left()) / 2;
    const int ay = (k.bottom() - k.top()) / 2;
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(QRectF(cx - ax, cy - ay, 2 * ax, 2 * ay));
    ring.addEllipse(QPointF(cx, cy), (k.right() - k.left()) * 0.75 * 0.5, (k.bottom() - k.top()) * 0.75 * 0.5);
    QConicalGradient gradient(cx, cy, m_value);
    gradient.setColorAt(0.0, QColor(255, 255, 255, 150));
    gradient.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(gradient);
    painter.drawPath(ring);
}
