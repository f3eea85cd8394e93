#include "pruner/prunebutton.h"

#include "widgets/uiscale.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

PruneButton::PruneButton() : QPushButton(nullptr), animation(this, QByteArrayLiteral("pieAngle"))
{
    const float s = uiScale();
    setStyleSheet(QStringLiteral("QPushButton{background-color: #232830; border: %1px solid #2c323a; "
                                 "border-radius: %2px;} QPushButton:hover{background-color: #c04040; "
                                 "border-color: #c04040;} QPushButton:disabled{background-color: #373d43;}")
                      .arg(cssNumber(s), cssNumber(8 * s)));
    setFixedHeight(int(60 * s));
    setCursor(Qt::PointingHandCursor);

    // Integer end points: the animation delivers whole degrees.
    animation.setStartValue(0);
    animation.setEndValue(360);
    animation.setDuration(kHoldDuration);
    animation.setLoopCount(1);
    connect(&animation, &QAbstractAnimation::finished, this, &PruneButton::buttonHeld);
}

PruneButton::~PruneButton()
{
    // Stopping at the end would report finished(); nothing may be emitted now.
    disconnect(&animation, nullptr, this, nullptr);
    animation.stop();
}

void PruneButton::setPieAngle(double angle)
{
    m_pieAngle = angle;
    update();
}

int PruneButton::holdDuration() const
{
    return animation.duration();
}

void PruneButton::setHoldDuration(int milliseconds)
{
    animation.setDuration(qMax(1, milliseconds));
}

void PruneButton::buttonHeld()
{
    emit pruneRequested();
}

void PruneButton::mousePressEvent(QMouseEvent* event)
{
    // Any button; the push button's handler is skipped on purpose.
    animation.start();
    update();
    event->accept();
}

void PruneButton::mouseReleaseEvent(QMouseEvent* event)
{
    cancelHold();
    event->accept();
}

void PruneButton::cancelHold()
{
    // Before the end this emits nothing; after it the animation has stopped already.
    animation.stop();
    update();
}

void PruneButton::hideEvent(QHideEvent* event)
{
    cancelHold();
    QPushButton::hideEvent(event);
}

void PruneButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        cancelHold();
    QPushButton::changeEvent(event);
}

void PruneButton::paintEvent(QPaintEvent*)
{
    const float s = uiScale();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QFont titleFont = scaledFont(QStringLiteral("Lato"), 14, 500, false);
    const QFont hintFont = scaledFont(QStringLiteral("Lato"), 10, 500, false);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics hintMetrics(hintFont);

    // The style sheet paints the background; the push button's bevel is not drawn.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    painter.setPen(Qt::white);
    const QString title = QStringLiteral("Prune");
    const QString hint = QStringLiteral("Hold for 5 seconds");
    painter.setFont(titleFont);
    painter.drawText(width() / 2 - titleMetrics.horizontalAdvance(title) / 2, int(28 * s), title);
    painter.setFont(hintFont);
    painter.drawText(width() / 2 - hintMetrics.horizontalAdvance(hint) / 2, int(46 * s), hint);

    if (animation.state() == QAbstractAnimation::Running) {
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // Angles in sixteenths of a degree: 1440 is 12 o'clock; a negative span runs clockwise.
        const int side = int(20 * s);
        painter.drawPie(QRect(int(30 * s), int(20 * s), side, side), 1440, int(-16 * m_pieAngle));
    }
}

QSize PruneButton::dpiCorrected(QSize hint) const
{
    const double dpiFactor = QApplication::desktop()->logicalDpiX() / 96.0;
    if (double(uiScale()) == dpiFactor || dpiFactor <= 0.0)
        return hint;
    return QSize(int(hint.width() / dpiFactor), hint.height());
}

QSize PruneButton::sizeHint() const
{
    return dpiCorrected(QPushButton::sizeHint());
}

QSize PruneButton::minimumSizeHint() const
{
    return dpiCorrected(QPushButton::minimumSizeHint());
}
