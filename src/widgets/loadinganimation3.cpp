#include "widgets/loadinganimation3.h"

#include "widgets/animationpause.h"

#include "widgets/twohalfeasing.h"

#include <QPainter>
#include <QPropertyAnimation>

LoadingAnimation3::LoadingAnimation3(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_animation = new QPropertyAnimation(this, "currentOffset");
    m_animation->setDuration(2000);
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
    m_animation->setCurrentTime(1200);
}

LoadingAnimation3::~LoadingAnimation3()
{
    m_animation->stop();
    delete m_animation;
}

QRect LoadingAnimation3::pillRect(const QRect& rect, const QRect& contents, double offset)
{
    return slidingRect(contents, offset, rect.height());
}

void LoadingAnimation3::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    const QRect r = rect();
    const double radius = r.height() * 0.5;
    painter.setBrush(QColor(0x36, 0x3c, 0x47));
    painter.drawRoundedRect(r, radius, radius);
    const QRect pill = pillRect(r, contentsRect(), m_value);
    if (pill.width() <= 0 || pill.height() <= 0)
        return;
    painter.setBrush(QColor(0x22, 0x8b, 0xf6));
    painter.drawRoundedRect(pill, radius, radius);
}
