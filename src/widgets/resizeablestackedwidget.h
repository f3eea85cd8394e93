#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
#include <QPropertyAnimation>

// The program's page stack. Only the page on display is inside its layout, so
// the stack's size hint and minimum size follow that page. An animated stack
// fades the old page out (250 ms) and the new one in (250 ms); during the
// fade-out a transparent overlay swallows mouse input.
//
// Ownership: the page on display is a child of the container; a page swapped
// out has no parent. The destructor deletes every page in the list that has
// no parent; pages taken out with removeWidget belong to the caller.
// GUI thread only.
class ResizeableStackedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResizeableStackedWidget(QWidget* parent = nullptr, bool animated = false);
    ~ResizeableStackedWidget() override;

    // Takes the page; the first page is shown at once, later ones are hidden.
    void addWidget(QWidget* page);
    // Takes the page out of the stack without deleting, hiding or unparenting it.
    void removeWidget(QWidget* page);
    // An index outside 0..count-1 is ignored. Fades on an animated stack that
    // shows a page, unless instant is true.
    void setCurrentIndex(int index, bool instant = false);
    void setCurrentWidget(QWidget* page);

    // The page on display (-1: none).
    int currentIndex() const { return m_currentIndex; }
    int count() const { return m_count; }
    QWidget* currentWidget() const;
    QWidget* widget(int index) const { return m_pages.value(index); }
    int indexOf(QWidget* page) const { return m_pages.indexOf(page); }
    bool isAnimated() const { return m_animated; }
    // True while a fade-out or fade-in runs.
    bool isFading() const;
    // The fade that runs now (null when idle); owned by the stack.
    QPropertyAnimation* fadeAnimation() const { return m_fade.data(); }

private slots:
    void animatedSwitchWidgets();

private:
    void takeDisplayedPage();
    void showPage(int index);
    void startFade(bool out);
    void dropFade();

    bool m_animated;
    int m_currentIndex = -1;
    int m_count = 0;
    QWidget* containerWidget;
    QGridLayout* containerLayout;
    QWidget* mouseBlockerWidget;
    QList<QWidget*> m_pages;
    int pendingIndex = -1;
    // The page actually on display, tracked apart from the index so that a
    // removal never leaves the index naming another page.
    QPointer<QWidget> m_displayed;
    // The fade that runs now. A fade replaced by a newer one stops without
    // `finished` once its effect is replaced, so the stack deletes it.
    QPointer<QPropertyAnimation> m_fade;
};
