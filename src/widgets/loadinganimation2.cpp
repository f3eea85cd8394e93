#include "widgets/loadinganimation2.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QtMath>

LoadingAnimation2::LoadingAnimation2(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_animation = new QPropertyAnimation(this, "currentProgress");
    m_animation->setDuration(1000);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(6.28);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_animation->start();
}

LoadingAnimation2::~LoadingAnimation2()
{
    m_animation->stop();
    delete m_animation;
}

void LoadingAnimation2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    painter.setBrush(QColor(0x22, 0x8b, 0xf6));
    const QRect r = rect();
    const int b = r.width() / 10;
    const int a = r.height() / 4;
    const int h = r.height();
    static const double phase[5] = {0.0, 1.256, 2.512, 1.256, 0.0};
    for (int i = 0; i < 5; ++i) {
        double s = 0.5 * qSin(phase[i] + m_value - 1.57) + 1.0;
        if (s < 0.0)
            s = 0.0;
        s *= a;
        painter.drawRoundedRect(QRectF(2 * b * i, int(s), b, int(h - 2 * s)), b * 0.5, b * 0.5);
    }
}
