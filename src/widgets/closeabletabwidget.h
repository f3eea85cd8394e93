#pragma once

#include <QTabWidget>

class QShortcut;

// The tab widget of open files. Every tab carries a small close button at
// its left; a tab closes by that button, by a middle click on it or by
// Ctrl+W (focus anywhere inside the widget). A page whose dynamic property
// "changeMade" is true asks for confirmation first.
//
// The widget never deletes a page or removes a tab itself: it announces the
// close with tabClosed(page), and the receiver (connected directly) deletes
// the page, which removes its tab. When no receiver does, the tab stays.
//
// Every tab takes the width its own name needs, up to kWidestTab scaled
// pixels; a longer name is elided in its middle and shown whole in the
// tab's tool tip (unless the tab has one of its own). GUI thread only.
class CloseableTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    // The widest a tab grows, in unscaled pixels.
    static constexpr int kWidestTab = 240;

    explicit CloseableTabWidget(QWidget* parent = nullptr);

    // Closes the tab at `index` as the user would: asks first when its page
    // has unsaved changes. An index without a tab does nothing.
    void closeTab(int index);

signals:
    // After a close, when no tab is left.
    void allTabsClosed();
    // After every insertion.
    void tabAdded();
    // After every insertion and removal, however it came about (a page
    // deleted by its owner too), with the tabs left.
    void countChanged(int count);
    // The tab of this page is to be closed; the receiver deletes the page.
    void tabClosed(QWidget* deletedWidgetPointer = nullptr);

public slots:
    // Shows the changed mark in place of the close icon (hovering still shows
    // the close icon) and sets the page's "changeMade".
    void setChangeMade(int index, bool changeMade);
    void closeButton_clicked();
    void closeCurrentTab();

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QShortcut* m_closeShortcut;
};
