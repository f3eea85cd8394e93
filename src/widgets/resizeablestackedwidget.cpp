#include "widgets/resizeablestackedwidget.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPropertyAnimation>

ResizeableStackedWidget::ResizeableStackedWidget(QWidget* parent, bool animated)
    : QWidget(parent), m_animated(animated)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    containerWidget = new QWidget(this);
    containerWidget->setObjectName(QStringLiteral("containerWidget"));
    containerWidget->setStyleSheet(QStringLiteral("#containerWidget{background-color: transparent;}"));
    grid->addWidget(containerWidget, 0, 0);
    containerLayout = new QGridLayout(containerWidget);
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(0, 0, 0, 0);

    mouseBlockerWidget = new QWidget(this);
    mouseBlockerWidget->setObjectName(QStringLiteral("mouseBlockerWidget"));
    mouseBlockerWidget->setStyleSheet(QStringLiteral("#mouseBlockerWidget{background-color: transparent;}"));
    grid->addWidget(mouseBlockerWidget, 0, 0);
    mouseBlockerWidget->hide();
}

ResizeableStackedWidget::~ResizeableStackedWidget()
{
    dropFade();
    for (int i = m_pages.size() - 1; i >= 0; --i) {
        QWidget* page = m_pages.at(i);
        if (page && !page->parent())
            delete page;
    }
}

QWidget* ResizeableStackedWidget::currentWidget() const
{
    if (m_count == 0 || m_currentIndex < 0)
        return nullptr;
    return m_pages.value(m_currentIndex);
}

bool ResizeableStackedWidget::isFading() const
{
    return !m_fade.isNull();
}

void ResizeableStackedWidget::addWidget(QWidget* page)
{
    if (!page || m_pages.contains(page))
        return;
    page->setParent(this);
    m_pages.append(page);
    ++m_count;
    if (m_count == 1)
        setCurrentIndex(0, false);
    else
        page->hide();
}

void ResizeableStackedWidget::removeWidget(QWidget* page)
{
    const int position = m_pages.indexOf(page);
    if (position < 0)
        return;
    // A pending switch refers to indices that are about to move.
    if (m_fade) {
        dropFade();
        containerWidget->setGraphicsEffect(nullptr);
        mouseBlockerWidget->hide();
    }
    containerLayout->removeWidget(page);
    --m_count;
    m_pages.removeAt(position);
    if (m_displayed == page)
        m_displayed = nullptr;
    m_currentIndex = m_displayed ? m_pages.indexOf(m_displayed.data()) : -1;

    if (m_count == 0)
        m_currentIndex = -1;
    else if (m_count == 1)
        setCurrentIndex(0, false);
    else
        setCurrentIndex(position < m_count ? position : position - 1, false);
}

void ResizeableStackedWidget::setCurrentIndex(int index, bool instant)
{
    if (index < 0 || index >= m_count)
        return;
    if (m_animated && m_currentIndex != -1 && !instant) {
        pendingIndex = index;
        startFade(true);
        return;
    }
    if (m_fade) {
        dropFade();
        containerWidget->setGraphicsEffect(nullptr);
        mouseBlockerWidget->hide();
    }
    takeDisplayedPage();
    showPage(index);
}

void ResizeableStackedWidget::setCurrentWidget(QWidget* page)
{
    const int index = m_pages.indexOf(page);
    if (index >= 0)
        setCurrentIndex(index, false);
}

void ResizeableStackedWidget::animatedSwitchWidgets()
{
    m_fade = nullptr; // the fade-out deletes itself later
    takeDisplayedPage();
    if (pendingIndex >= 0 && pendingIndex < m_count)
        showPage(pendingIndex);
    mouseBlockerWidget->hide();
    startFade(false);
}

void ResizeableStackedWidget::takeDisplayedPage()
{
    if (QWidget* shown = m_displayed.data()) {
        containerLayout->removeWidget(shown);
        shown->setParent(nullptr);
        shown->hide();
    }
    m_displayed = nullptr;
}

void ResizeableStackedWidget::showPage(int index)
{
    QWidget* page = m_pages.at(index);
    containerLayout->addWidget(page, 0, 0);
    page->show();
    m_displayed = page;
    m_currentIndex = index;
}

void ResizeableStackedWidget::startFade(bool out)
{
    dropFade();
    auto* effect = new QGraphicsOpacityEffect;
    effect->setOpacity(out ? 1.0 : 0.0);
    // Replaces (and deletes) any effect of an earlier fade.
    containerWidget->setGraphicsEffect(effect);
    if (out)
        mouseBlockerWidget->show();
    mouseBlockerWidget->raise();

    auto* animation = new QPropertyAnimation(effect, "opacity");
    animation->setDuration(250);
    animation->setStartValue(out ? 1.0 : 0.0);
    animation->setEndValue(out ? 0.0 : 1.0);
    connect(animation, &QAbstractAnimation::finished, animation, &QObject::deleteLater);
    connect(animation, &QAbstractAnimation::finished, effect, &QObject::deleteLater);
    if (out) {
        connect(animation, &QAbstractAnimation::finished, this, &ResizeableStackedWidget::animatedSwitchWidgets);
    } else {
        connect(animation, &QAbstractAnimation::finished, this, [this, animation] {
            if (m_fade == animation)
                m_fade = nullptr;
        });
    }
    m_fade = animation;
    animation->start();
}

void ResizeableStackedWidget::dropFade()
{
    if (QPropertyAnimation* old = m_fade.data()) {
        m_fade = nullptr;
        old->disconnect(this);
        old->stop();
        delete old;
    }
}
