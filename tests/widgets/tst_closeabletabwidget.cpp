#include "modalanswer.h"
#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/closeabletabwidget.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// A top-level window with a line edit above the tab widget, whose pages each
// hold a line edit of their own. Closed pages are deleted by the owner, as the
// editor does, unless `deletePages` is false.
struct TabWindow
{
    QWidget window;
    QLineEdit* outside;
    CloseableTabWidget* tabs;
    QList<QPointer<QWidget>> pages;
    QStringList events; // "closed:<tab text>" and "all", in order

    explicit TabWindow(int pageCount, bool deletePages = true, bool documentMode = false)
    {
        auto* column = new QVBoxLayout(&window);
        outside = new QLineEdit(&window);
        tabs = new CloseableTabWidget(&window);
        tabs->setDocumentMode(documentMode);
        column->addWidget(outside);
        column->addWidget(tabs);
        for (int i = 0; i < pageCount; ++i) {
            auto* page = new QWidget;
            auto* pageColumn = new QVBoxLayout(page);
            pageColumn->addWidget(new QLineEdit(page));
            tabs->addTab(page, QStringLiteral("file%1.dat").arg(i));
            pages << page;
        }
        QObject::connect(tabs, &CloseableTabWidget::tabClosed, tabs, [this, deletePages](QWidget* page) {
            events << QStringLiteral("closed:") + tabs->tabText(tabs->indexOf(page));
            if (deletePages)
                delete page;
        });
        QObject::connect(tabs, &CloseableTabWidget::allTabsClosed, tabs, [this] { events << QStringLiteral("all"); });
        window.resize(600, 300);
    }

    bool showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }

    CustomButton* button(int index) const
    {
        return qobject_cast<CustomButton*>(tabs->tabBar()->tabButton(index, QTabBar::LeftSide));
    }

    QLineEdit* editIn(int index) const { return pages[index]->findChild<QLineEdit*>(); }
};

void middleClick(QTabBar* bar, const QPoint& pos)
{
    QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, pos);
}

} // namespace

class TestCloseableTabWidget : public QObject
{
    Q_OBJECT

    IconStore* icons() { return IconStore::instance(); }

private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void insertedTabGetsCloseButton_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1.0") << 1.0f << QSize(26, 20);
        QTest::newRow("1.5") << 1.5f << QSize(39, 30);
        QTest::newRow("1.25") << 1.25f << QSize(32, 25);
    }
    void insertedTabGetsCloseButton()
    {
        QFETCH(float, scale);
        QFETCH(QSize, size);
        setUiScaleFactors(1.0f, scale);
        CloseableTabWidget tabs;
        QSignalSpy added(&tabs, &CloseableTabWidget::tabAdded);
        tabs.addTab(new QWidget, QStringLiteral("a"));
        tabs.insertTab(0, new QWidget, QStringLiteral("b"));
        QCOMPARE(added.count(), 2);
        for (int i = 0; i < 2; ++i) {
            auto* button = qobject_cast<CustomButton*>(tabs.tabBar()->tabButton(i, QTabBar::LeftSide));
            QVERIFY(button);
            QCOMPARE(button->size(), size);
            QCOMPARE(button->iconSize(), QSize(16, 16));
            QVERIFY(!button->textVisible());
            QCOMPARE(button->pixmap().cacheKey(), icons()->close.cacheKey());
            QCOMPARE(button->hoverPixmap().cacheKey(), icons()->closeHover.cacheKey());
            QVERIFY(!tabs.tabBar()->tabButton(i, QTabBar::RightSide));
        }
        // Each tab has a button of its own.
        QVERIFY(tabs.tabBar()->tabButton(0, QTabBar::LeftSide) != tabs.tabBar()->tabButton(1, QTabBar::LeftSide));
    }

    // Each tab is as wide as its own name asks, up to the cap: a short
    // name's tab stays narrow beside long ones; a UUID is cut to the cap and
    // hovering its tab shows it whole, while an uncut tab and one with a
    // tool tip of its own show no name of the bar's.
    void eachTabTakesItsOwnWidth_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("100 %") << 1.0f;
        QTest::newRow("150 %") << 1.5f;
    }
    void eachTabTakesItsOwnWidth()
    {
        // The widths are measured against the fonts of the offscreen
        // platform; the sanitizer pass's minimal platform has others.
        if (QGuiApplication::platformName() == QLatin1String("minimal"))
            QSKIP("tab widths are checked on the offscreen platform");
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        const QString uuid = QStringLiteral("3f1b2c4d-5e6f-4a1b-8c9d-0e1f2a3b4c5d");
        QWidget window;
        auto* tabs = new CloseableTabWidget(&window);
        tabs->setDocumentMode(true);
        tabs->tabBar()->setExpanding(false);
        tabs->tabBar()->setUsesScrollButtons(true);
        tabs->resize(1600, 200);
        const QStringList names {QStringLiteral("a"), QStringLiteral("level.dat"), uuid, QStringLiteral("Steve"),
                                 uuid + QStringLiteral(".dat")};
        for (const QString& name : names)
            tabs->addTab(new QWidget, name);
        tabs->setTabToolTip(4, QStringLiteral("playerdata/") + uuid + QStringLiteral(".dat"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabBar* bar = tabs->tabBar();
        const int widest = int(CloseableTabWidget::kWidestTab * scale);
        QVERIFY(bar->tabRect(0).width() < bar->tabRect(1).width());
        QVERIFY(bar->tabRect(3).width() < bar->tabRect(1).width());
        QVERIFY(bar->tabRect(1).width() < widest);
        QCOMPARE(bar->tabRect(2).width(), widest);
        QCOMPARE(bar->tabRect(4).width(), widest);
        // The tabs lie side by side, none over another.
        for (int i = 1; i < names.size(); ++i)
            QCOMPARE(bar->tabRect(i).left(), bar->tabRect(i - 1).right() + 1);

        const auto hover = [bar](int index) {
            QToolTip::hideText();
            QTest::qWaitFor([] { return !QToolTip::isVisible(); });
            QHelpEvent help(QEvent::ToolTip, bar->tabRect(index).center(), bar->mapToGlobal(bar->tabRect(index).center()));
            QApplication::sendEvent(bar, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hover(2), uuid);
        QCOMPARE(hover(1), QString());
        QCOMPARE(hover(4), QStringLiteral("playerdata/") + uuid + QStringLiteral(".dat"));
        QToolTip::hideText();
    }

    void changeMadeSwapsIconAndMarksPage()
    {
        TabWindow w(2);
        w.tabs->setChangeMade(1, true);
        QCOMPARE(w.button(1)->pixmap().cacheKey(), icons()->changeMade.cacheKey());
        // Pointing at the button still shows the close icon.
        QCOMPARE(w.button(1)->hoverPixmap().cacheKey(), icons()->closeHover.cacheKey());
        QCOMPARE(w.pages[1]->property("changeMade"), QVariant(true));
        QCOMPARE(w.button(0)->pixmap().cacheKey(), icons()->close.cacheKey());
        QVERIFY(!w.pages[0]->property("changeMade").toBool());

        w.tabs->setChangeMade(1, false);
        QCOMPARE(w.button(1)->pixmap().cacheKey(), icons()->close.cacheKey());
        QCOMPARE(w.pages[1]->property("changeMade"), QVariant(false));
        // An index without a tab is ignored.
        w.tabs->setChangeMade(5, true);
        w.tabs->setChangeMade(-1, true);
    }

    void eachWayClosesItsTab_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close button") << "button";
        QTest::newRow("middle click on the tab") << "middle";
        QTest::newRow("ctrl+w in a page") << "ctrl+w";
    }
    void eachWayClosesItsTab()
    {
        QFETCH(QString, way);
        TabWindow w(3);
        QVERIFY(w.showActive());
        // The second tab is closed, first while it is not current (except
        // for Ctrl+W, which closes the current one).
        auto closeSecond = [&] {
            if (way == QLatin1String("button")) {
                QTest::mouseClick(w.button(1), Qt::LeftButton);
            } else if (way == QLatin1String("middle")) {
                middleClick(w.tabs->tabBar(), w.tabs->tabBar()->tabRect(1).center());
            } else {
                w.tabs->setCurrentIndex(1);
                w.editIn(1)->setFocus();
                QTRY_VERIFY(w.editIn(1)->hasFocus());
                QTest::keyClick(w.editIn(1), Qt::Key_W, Qt::ControlModifier);
            }
        };
        QPointer<QWidget> second = w.pages[1];
        closeSecond();
        QCOMPARE(w.events, QStringList {QStringLiteral("closed:file1.dat")});
        QVERIFY(second.isNull());
        QCOMPARE(w.tabs->count(), 2);
        QCOMPARE(w.tabs->tabText(1), QStringLiteral("file2.dat"));

        // The buttons still map to their own tabs after the removal.
        QTest::mouseClick(w.button(1), Qt::LeftButton);
        QTest::mouseClick(w.button(0), Qt::LeftButton);
        QCOMPARE(w.events, (QStringList {QStringLiteral("closed:file1.dat"), QStringLiteral("closed:file2.dat"),
                                         QStringLiteral("closed:file0.dat"), QStringLiteral("all")}));
        QCOMPARE(w.tabs->count(), 0);
    }

    void changedTabAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
        // A dismissal keeps the edits.
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("window closed") << "close" << false;
    }
    void changedTabAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        TabWindow w(1);
        w.tabs->setChangeMade(0, true);
        QPointer<QWidget> page = w.pages[0];
        QString title, message;
        bool asked = false;
        vxltest::answerDialog<SmallDialog>(w.tabs, [&](SmallDialog* question) {
            asked = true;
            title = question->titleLabel->text();
            message = question->messageLabel->text();
            if (answer == QLatin1String("yes"))
                question->button1->click();
            else if (answer == QLatin1String("no"))
                question->button2->click();
            else if (answer == QLatin1String("escape"))
                QTest::keyClick(question, Qt::Key_Escape);
            else
                question->close();
        });
        w.tabs->closeTab(0);
        QVERIFY(asked);
        QCOMPARE(title, QStringLiteral("Unsaved changes"));
        QCOMPARE(message, QStringLiteral("Are you sure you want to close this file without saving?"));
        if (closes) {
            QCOMPARE(w.events, (QStringList {QStringLiteral("closed:file0.dat"), QStringLiteral("all")}));
            QVERIFY(page.isNull());
        } else {
            QVERIFY(w.events.isEmpty());
            QVERIFY(!page.isNull());
            QCOMPARE(w.tabs->count(), 1);
            QVERIFY(page->property("changeMade").toBool());
        }
    }

    void unchangedTabClosesWithoutQuestion()
    {
        TabWindow w(1);
        w.tabs->setChangeMade(0, true);
        w.tabs->setChangeMade(0, false);
        bool asked = false;
        QTimer::singleShot(0, w.tabs, [&] {
            if (auto* question = qobject_cast<SmallDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                question->button2->click();
            }
        });
        w.tabs->closeTab(0);
        QVERIFY(!asked);
        QCOMPARE(w.events, (QStringList {QStringLiteral("closed:file0.dat"), QStringLiteral("all")}));
    }

    void tabStaysWhenNobodyDeletesThePage()
    {
        TabWindow w(1, false);
        QVERIFY(w.showActive());
        QTest::mouseClick(w.button(0), Qt::LeftButton);
        QCOMPARE(w.events, QStringList {QStringLiteral("closed:file0.dat")});
        QCOMPARE(w.tabs->count(), 1);
        QCOMPARE(w.tabs->widget(0), w.pages[0].data());
    }

    void middleClickOnEmptyBarOnlyTakesFocus()
    {
        // The editor builds its tab widget in document mode, where the bar
        // spans the whole width.
        TabWindow w(2, true, true);
        QVERIFY(w.showActive());
        w.outside->setFocus();
        QTRY_VERIFY(w.outside->hasFocus());
        QTabBar* bar = w.tabs->tabBar();
        const QPoint empty(bar->width() - 5, bar->height() / 2);
        QCOMPARE(bar->tabAt(empty), -1);
        middleClick(bar, empty);
        QVERIFY(w.events.isEmpty());
        QCOMPARE(w.tabs->count(), 2);
        QVERIFY(w.tabs->hasFocus());

        // Any button on a tab moves the focus too, and only the middle one closes.
        w.outside->setFocus();
        QTRY_VERIFY(w.outside->hasFocus());
        QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, bar->tabRect(0).center());
        QVERIFY(w.tabs->hasFocus());
        QVERIFY(w.events.isEmpty());
    }

    void nothingToCloseDoesNothing()
    {
        TabWindow w(0);
        QVERIFY(w.showActive());
        w.tabs->setFocus();
        QTRY_VERIFY(w.tabs->hasFocus());
        QCOMPARE(w.tabs->currentIndex(), -1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        w.tabs->closeTab(-1);
        w.tabs->closeTab(0);
        QVERIFY(w.events.isEmpty());

        // Ctrl+W outside the tab widget leaves its tabs alone.
        TabWindow v(1);
        QVERIFY(v.showActive());
        v.outside->setFocus();
        QTRY_VERIFY(v.outside->hasFocus());
        QTest::keyClick(v.outside, Qt::Key_W, Qt::ControlModifier);
        v.tabs->closeTab(1);
        QVERIFY(v.events.isEmpty());
        QCOMPARE(v.tabs->count(), 1);
    }
};

VXL_TEST_MAIN(TestCloseableTabWidget)
#include "tst_closeabletabwidget.moc"
