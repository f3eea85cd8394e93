/*
 * Qt Test cases that pin down how ResizeableStackedWidget shows, switches, fades, removes and owns
 * its pages, plus one case for CurrentPageSize on a plain QStackedWidget. Each case builds
 * unparented pages with makePage and drives the stack through addWidget, setCurrentIndex,
 * setCurrentWidget and removeWidget. Fades are either stepped by hand, by setting the time of the
 * animation from fadeAnimation(), or left to run in real time while the test waits for its
 * finished signal. Data-driven cases pair a _data slot, which fills a table, with a test that
 * reads each row through QFETCH.
 */
#include "testsupport.h"
#include "widgets/currentpagesize.h"
#include "widgets/resizeablestackedwidget.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Each page gets an object name, so checks can tell pages apart, and a minimum size, 50x40 by
// default, for the size-hint checks to follow. The page has no parent until the stack takes it.
QWidget* makePage(const QString& name, QSize minimum = QSize(50, 40))
{
    auto* page = new QWidget;
    page->setObjectName(name);
    page->setMinimumSize(minimum);
    return page;
}

// Runs the fade that is under way to its end.
void finishFade(ResizeableStackedWidget& stack)
{
    // When no fade runs, fadeAnimation() gives null and nothing happens. Otherwise, moving the
    // time to the duration ends the current phase at once, so one call ends only one phase: a
    // fade-out or a fade-in.
    if (QPropertyAnimation* a = stack.fadeAnimation())
        a->setCurrentTime(a->duration());
}

} // namespace

class TestResizeableStackedWidget : public QObject
{
    Q_OBJECT
private slots:
    void firstPageShowsAtOnce_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("plain") << false;
        QTest::newRow("animated") << true;
    }
    void firstPageShowsAtOnce()
    {
        QFETCH(bool, animated);
        // The second constructor argument turns fading on.
        ResizeableStackedWidget stack(nullptr, animated);
        QCOMPARE(stack.currentIndex(), -1);
        QCOMPARE(stack.currentWidget(), nullptr);
        QWidget* a = makePage("a");
        QWidget* b = makePage("b");
        stack.addWidget(a);
        // The first page becomes current at once, with no fade, even on an animated stack.
        QCOMPARE(stack.currentIndex(), 0);
        QCOMPARE(stack.currentWidget(), a);
        QVERIFY(!stack.isFading());
        // The page on display sits inside the child named containerWidget. The other pages stay
        // direct, hidden children of the stack.
        QCOMPARE(a->parentWidget()->objectName(), QStringLiteral("containerWidget"));
        stack.addWidget(b);
        QCOMPARE(stack.count(), 2);
        QCOMPARE(stack.currentIndex(), 0);
        QCOMPARE(b->parentWidget(), &stack);
        QVERIFY(b->isHidden());
        stack.show();
        // Visibility is checked only after show(), because isVisible() is false while the window
        // itself is hidden.
        QVERIFY(a->isVisible());
        QVERIFY(!b->isVisible());
    }

    void indicesOutsideTheListChangeNothing_data()
    {
        QTest::addColumn<int>("index");
        // With two pages, 2 is the first index past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("beyond") << 7;
        QTest::newRow("minus one") << -1;
        QTest::newRow("negative") << -5;
    }
    void indicesOutsideTheListChangeNothing()
    {
        QFETCH(int, index);
        // Every row runs in both modes, so an animated stack must not start a fade for a bad index
        // either.
        for (bool animated : {false, true}) {
            ResizeableStackedWidget stack(nullptr, animated);
            QWidget* a = makePage("a");
            stack.addWidget(a);
            stack.addWidget(makePage("b"));
            stack.setCurrentIndex(index);
            QCOMPARE(stack.currentIndex(), 0);
            QCOMPARE(stack.currentWidget(), a);
            QVERIFY(!stack.isFading());
        }
    }

    void plainStackSwitchesAtOnce()
    {
        ResizeableStackedWidget stack;
        QWidget* a = makePage("a");
        QWidget* b = makePage("b");
        stack.addWidget(a);
        stack.addWidget(b);
        stack.show();
        stack.setCurrentIndex(1);
        QCOMPARE(stack.currentIndex(), 1);
        QVERIFY(b->isVisible());
        // The page switched away from loses its parent and is hidden.
        QCOMPARE(a->parent(), nullptr);
        QVERIFY(a->isHidden());
        stack.setCurrentWidget(a);
        QCOMPARE(stack.currentWidget(), a);
        // A page not in the stack changes nothing.
        QWidget stranger;
        stack.setCurrentWidget(&stranger);
        QCOMPARE(stack.currentWidget(), a);
    }

    void animatedSwitchFadesOutThenIn()
    {
        ResizeableStackedWidget stack(nullptr, true);
        QWidget* a = makePage("a");
        QWidget* b = makePage("b");
        stack.addWidget(a);
        stack.addWidget(b);
        stack.show();
        // The internal children are found by object name. The blocker stays hidden while no fade
        // runs.
        QWidget* container = stack.findChild<QWidget*>(QStringLiteral("containerWidget"));
        QWidget* blocker = stack.findChild<QWidget*>(QStringLiteral("mouseBlockerWidget"));
        QVERIFY(container && blocker);
        QVERIFY(blocker->isHidden());

        // On an animated stack this only starts a fade-out. currentIndex keeps the old value until
        // the fade-out ends.
        stack.setCurrentIndex(1);
        QPropertyAnimation* out = stack.fadeAnimation();
        QVERIFY(out);
        QCOMPARE(out->duration(), 250);
        QCOMPARE(out->startValue().toDouble(), 1.0);
        QCOMPARE(out->endValue().toDouble(), 0.0);
        // The animation drives an opacity effect placed on the container, not on the page.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(container->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(out->targetObject(), effect);
        QVERIFY(!blocker->isHidden());
        QCOMPARE(stack.currentIndex(), 0);

        // One millisecond short of the end, the old page is still current and almost transparent.
        out->setCurrentTime(249);
        QCOMPARE(stack.currentWidget(), a);
        QVERIFY(effect->opacity() < 0.05);
        // Reaching the duration ends the fade-out synchronously. The switch and the start of the
        // fade-in happen inside this call.
        out->setCurrentTime(250);
        // The page changes at the end of the fade-out, and the fade-in starts.
        QCOMPARE(stack.currentIndex(), 1);
        QVERIFY(b->isVisible());
        QCOMPARE(a->parent(), nullptr);
        QVERIFY(blocker->isHidden());
        QPropertyAnimation* in = stack.fadeAnimation();
        // The fade-in is a separate animation object, with its own duration and values.
        QVERIFY(in && in != out);
        QCOMPARE(in->duration(), 250);
        QCOMPARE(in->startValue().toDouble(), 0.0);
        QCOMPARE(in->endValue().toDouble(), 1.0);
        // The QPointer lets the test see when the finished fade-in is deleted.
        QPointer<QPropertyAnimation> inWatch = in;
        QSignalSpy finished(in, &QAbstractAnimation::finished);
        QVERIFY(finished.wait(30000));
        QVERIFY(!stack.isFading());
        // QTRY_VERIFY spins the event loop, which a deferred delete needs before it runs.
        QTRY_VERIFY(inWatch.isNull()); // deleted later
        QTRY_VERIFY(container->graphicsEffect() == nullptr);
    }

    void instantSwitchUsesNoEffect()
    {
        ResizeableStackedWidget stack(nullptr, true);
        QWidget* a = makePage("a");
        QWidget* b = makePage("b");
        stack.addWidget(a);
        stack.addWidget(b);
        // The second argument asks for an instant switch, even on an animated stack.
        stack.setCurrentIndex(1, true);
        QCOMPARE(stack.currentIndex(), 1);
        QCOMPARE(stack.currentWidget(), b);
        QVERIFY(!stack.isFading());
        // An instant switch places no effect on the container at all.
        QCOMPARE(stack.findChild<QWidget*>(QStringLiteral("containerWidget"))->graphicsEffect(), nullptr);
    }

    void clicksDuringTheFadeOutNeverReachTheOldPage()
    {
        ResizeableStackedWidget stack(nullptr, true);
        auto* a = makePage("a");
        // The button sits well inside the 200x150 stack, so the click point lands on it.
        auto* button = new QPushButton(QStringLiteral("Press"), a);
        button->setGeometry(10, 10, 80, 30);
        stack.addWidget(a);
        stack.addWidget(makePage("b"));
        stack.resize(200, 150);
        stack.show();
        // Synthesised mouse events reach the widgets only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QSignalSpy clicked(button, &QPushButton::clicked);
        // The stack is a top-level window, so its coordinates are the window coordinates that
        // mouseClick on the window handle expects.
        const QPoint at = button->mapTo(&stack, button->rect().center());

        // The click path does reach the button when no fade runs.
        QTest::mouseClick(stack.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), 1);

        // During the fade-out, the same click must be swallowed, and the page must not change.
        stack.setCurrentIndex(1);
        QVERIFY(stack.isFading());
        QTest::mouseClick(stack.windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(stack.currentIndex(), 0);
    }

    void requestsDuringOneFadeEndOnTheLast()
    {
        // Three pages, a, b and c, are added.
        ResizeableStackedWidget stack(nullptr, true);
        QList<QWidget*> pages;
        for (const char* n : {"a", "b", "c"}) {
            pages << makePage(n);
            stack.addWidget(pages.last());
        }
        stack.show();
        QWidget* container = stack.findChild<QWidget*>(QStringLiteral("containerWidget"));
        stack.setCurrentIndex(1);
        // QPointers show whether the replaced fade and its effect are deleted.
        QPointer<QPropertyAnimation> first = stack.fadeAnimation();
        QPointer<QGraphicsEffect> firstEffect = container->graphicsEffect();
        // At 150 of 250 ms, the fade-out towards b is midway.
        first->setCurrentTime(150);
        // A second request during the fade replaces the first.
        stack.setCurrentIndex(2);
        // The replaced fade is gone, not left stopped and alive.
        QVERIFY(first.isNull());
        QVERIFY(firstEffect.isNull());
        QPropertyAnimation* second = stack.fadeAnimation();
        QVERIFY(second);
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(container->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), 1.0); // the fade-out restarts from full opacity
        QSignalSpy outDone(second, &QAbstractAnimation::finished);
        // When the new fade-out ends, the switch goes straight to c. Page b is skipped.
        QVERIFY(outDone.wait(30000));
        QCOMPARE(stack.currentIndex(), 2);
        QCOMPARE(stack.currentWidget(), pages[2]);
        QVERIFY(pages[2]->isVisible());
        QVERIFY(!pages[1]->isVisible());
        // A page that was never on display keeps the stack as its parent. Displayed pages are
        // unparented when left.
        QCOMPARE(pages[1]->parent(), &stack); // never displayed: still the stack's
    }

    void switchingToThePageOnDisplayFadesOutAndIn()
    {
        ResizeableStackedWidget stack(nullptr, true);
        QWidget* a = makePage("a");
        stack.addWidget(a);
        stack.addWidget(makePage("b"));
        stack.show();
        // Asking for the current page still runs a full fade-out and fade-in.
        stack.setCurrentIndex(0);
        QVERIFY(stack.isFading());
        // After the fade-out ends, the same page shows again, and the fade-in is already under
        // way.
        finishFade(stack);
        QCOMPARE(stack.currentWidget(), a);
        QVERIFY(a->isVisible());
        QVERIFY(stack.isFading()); // fading in
    }

    void minimumSizeFollowsThePageOnDisplay()
    {
        ResizeableStackedWidget stack;
        QWidget* big = makePage("big", QSize(400, 300));
        QWidget* small = makePage("small", QSize(120, 80));
        stack.addWidget(big);
        stack.addWidget(small);
        stack.show();
        // The hint is the minimum of the page on display only: 400x300 here, not a size that also
        // fits the small page.
        QCOMPARE(stack.minimumSizeHint(), QSize(400, 300));
        stack.setCurrentIndex(1);
        QCOMPARE(stack.minimumSizeHint(), QSize(120, 80));
        // The window can shrink below the big page's minimum once the small page shows.
        // QTRY_COMPARE allows for the window resize arriving later.
        stack.resize(130, 90);
        QTRY_COMPARE(stack.size(), QSize(130, 90));
    }

    void removalKeepsTheIndexOnThePageShown_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("expected"); // the page on display at the end
        QTest::newRow("displayed first") << false << 0 << 0 << "b";
        QTest::newRow("displayed middle") << false << 1 << 1 << "c";
        QTest::newRow("displayed last") << false << 2 << 2 << "b";
        QTest::newRow("other before") << false << 2 << 0 << "b";
        QTest::newRow("other after, last") << false << 0 << 2 << "b";
        QTest::newRow("other after") << false << 0 << 1 << "c";
        QTest::newRow("animated displayed") << true << 1 << 1 << "c";
        QTest::newRow("animated other before") << true << 2 << 0 << "b";
    }
    void removalKeepsTheIndexOnThePageShown()
    {
        QFETCH(bool, animated);
        QFETCH(int, shown);
        QFETCH(int, removed);
        QFETCH(QString, expected);
        ResizeableStackedWidget stack(nullptr, animated);
        QList<QWidget*> pages;
        for (const char* n : {"a", "b", "c"}) {
            pages << makePage(n);
            stack.addWidget(pages.last());
        }
        stack.show();
        // The instant switch means no fade is under way before the removal.
        stack.setCurrentIndex(shown, true);
        QWidget* gone = pages[removed];
        stack.removeWidget(gone);
        QCOMPARE(stack.count(), 2);
        QCOMPARE(stack.indexOf(gone), -1);
        // Returns the first visible remaining page, or null if none is visible.
        auto displayed = [&]() -> QWidget* {
            for (int i = 0; i < stack.count(); ++i)
                if (stack.widget(i)->isVisible())
                    return stack.widget(i);
            return nullptr;
        };
        // Whatever the stack does next, its index names the page really shown.
        QCOMPARE(stack.currentWidget(), displayed());
        // Two calls cover a fade-out followed by a fade-in. Each call does nothing when no fade
        // runs.
        finishFade(stack);
        finishFade(stack);
        QCOMPARE(stack.currentWidget(), displayed());
        QCOMPARE(stack.currentWidget()->objectName(), expected);
        // The removed page no longer belongs to the stack here, so the test frees it.
        delete gone;
    }

    void removingEveryPageLeavesNone()
    {
        ResizeableStackedWidget stack(nullptr, true);
        QWidget* a = makePage("a");
        QWidget* b = makePage("b");
        stack.addWidget(a);
        stack.addWidget(b);
        stack.show();
        stack.setCurrentIndex(1);
        QVERIFY(stack.isFading());
        // A page is removed while the fade towards b runs.
        stack.removeWidget(a); // during the fade
        // Either the fade was dropped, or it still heads for b.
        QVERIFY(!stack.isFading() || stack.currentWidget() == b);
        QCOMPARE(stack.currentWidget(), b);
        stack.removeWidget(b);
        QCOMPARE(stack.count(), 0);
        QCOMPARE(stack.currentIndex(), -1);
        QCOMPARE(stack.currentWidget(), nullptr);
        QWidget stranger;
        // Removing a widget that was never added, from an empty stack, changes nothing.
        stack.removeWidget(&stranger);
        QCOMPARE(stack.count(), 0);
        delete a;
        delete b;
    }

    void destroyingTheStackDeletesItsPages()
    {
        // The stack is allocated on the heap, so the test controls when it is destroyed.
        auto* stack = new ResizeableStackedWidget(nullptr, false);
        QPointer<QWidget> a = makePage("a");
        QPointer<QWidget> b = makePage("b");
        QPointer<QWidget> c = makePage("c");
        stack->addWidget(a);
        stack->addWidget(b);
        stack->addWidget(c);
        // Pages left behind are unparented, yet deleting the stack must still delete them, as the
        // three null checks below show.
        stack->setCurrentIndex(1); // a is unparented now
        stack->setCurrentIndex(2); // and b
        QCOMPARE(a->parent(), nullptr);
        QCOMPARE(b->parent(), nullptr);
        delete stack;
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
        QVERIFY(c.isNull());
    }

    void destroyingAnimatedStackMidFade()
    {
        auto* stack = new ResizeableStackedWidget(nullptr, true);
        stack->addWidget(makePage("a"));
        stack->addWidget(makePage("b"));
        stack->show();
        stack->setCurrentIndex(1);
        // Destroying the stack mid-fade must also delete the running animation.
        QPointer<QPropertyAnimation> fade = stack->fadeAnimation();
        QVERIFY(fade);
        delete stack;
        QVERIFY(fade.isNull());
    }

    // A stack looked after by CurrentPageSize asks for the least size of
    // the page on display only, pages added later and the pages' own size
    // policies included.
    void stackAsksForTheCurrentPageOnly()
    {
        QStackedWidget stack;
        auto* small = new QLabel(QStringLiteral("small"));
        small->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        stack.addWidget(small);
        // The hook goes on after the first page is added. The large page added later is still
        // covered.
        CurrentPageSize::apply(&stack);
        auto* large = new QWidget;
        auto* inside = new QLabel(QStringLiteral("large"));
        inside->setMinimumSize(600, 500);
        (new QVBoxLayout(large))->addWidget(inside);
        stack.addWidget(large);
        // The small hint must stay below the large page's minimum, or the comparisons below would
        // prove nothing.
        const QSize smallHint = small->minimumSizeHint();
        QVERIFY(smallHint.width() < 600 && smallHint.height() < 500);
        QCOMPARE(stack.minimumSizeHint(), smallHint);

        stack.setCurrentWidget(large);
        QVERIFY(stack.minimumSizeHint().width() >= 600 && stack.minimumSizeHint().height() >= 500);
        // While the small page is hidden, its vertical policy is switched to Ignored. It is
        // restored once the page shows again.
        QCOMPARE(small->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);

        // Back on the small page, which has its own policy again.
        stack.setCurrentWidget(small);
        QCOMPARE(stack.minimumSizeHint(), smallHint);
        QCOMPARE(small->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(large->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);

        // An explicit least size is a promise kept, hidden or not.
        auto* fixed = new QWidget;
        // The fixed page's explicit 700-wide minimum counts even while it is hidden and the small
        // page is on display.
        fixed->setMinimumSize(700, 10);
        stack.addWidget(fixed);
        QCOMPARE(stack.minimumSizeHint().width(), 700);
    }
};

// The .moc include after this line supplies the meta-object code for the Q_OBJECT class declared
// in this .cpp file.
VXL_TEST_MAIN(TestResizeableStackedWidget)
#include "tst_resizeablestackedwidget.moc"
