#include "testsupport.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/filedialogs.h"
#include "widgets/namedswitcher.h"
#include "widgets/settingsentrywidget.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_switchers {

namespace {

QImage paintOf(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.convertToFormat(QImage::Format_ARGB32);
}

QColor at(const QImage& img, double x, double y)
{
    return QColor(img.pixel(int(x), int(y)));
}

// Records the order of signals from several senders.
struct Order : QObject
{
    QStringList seen;
};

} // namespace

class TestSwitchers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void switcherSize_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1.0") << 1.0f << QSize(40, 20);
        QTest::newRow("1.25") << 1.25f << QSize(50, 25);
        QTest::newRow("1.75") << 1.75f << QSize(70, 35);
    }
    void switcherSize()
    {
        QFETCH(float, scale);
        QFETCH(QSize, size);
        setUiScaleFactors(1.0f, scale);
        Switcher s;
        QCOMPARE(s.size(), size);
        QCOMPARE(s.minimumSize(), size);
        QCOMPARE(s.maximumSize(), size);
        QVERIFY(s.isCheckable());
        QCOMPARE(s.cursor().shape(), Qt::PointingHandCursor);
    }

    void switcherLooks_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("knobAt"); // in units of R
        QTest::newRow("on") << true << true << "#43a975" << 3;
        QTest::newRow("on, disabled") << true << false << "#47505c" << 3;
        QTest::newRow("off") << false << true << "#47505c" << 1;
        QTest::newRow("off, disabled") << false << false << "#47505c" << 1;
    }
    void switcherLooks()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(QString, track);
        QFETCH(int, knobAt);
        setUiScaleFactors(1.0f, 2.0f); // 80 × 40: R = 20
        Switcher s;
        s.setChecked(checked);
        s.setEnabled(enabled);
        const QImage img = paintOf(s);
        const double R = 20;
        QCOMPARE(at(img, knobAt * R, R), QColor(Qt::white));
        // Knob radius 15: white just inside, track just outside.
        QCOMPARE(at(img, knobAt * R + 13, R), QColor(Qt::white));
        QCOMPARE(at(img, knobAt * R + 17, R), QColor(track));
        const int other = knobAt == 3 ? 1 : 3;
        QCOMPARE(at(img, other * R, R), QColor(track));
        // Rounded ends: the corner is transparent.
        QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    }

    void firstOptionBecomesCurrent()
    {
        NamedSwitcher n;
        QCOMPARE(n.currentIndex(), -1);
        QSignalSpy spy(&n, &NamedSwitcher::currentIndexChanged);
        n.addOption(QStringLiteral("First"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 0);
        QCOMPARE(n.currentIndex(), 0);
        QCOMPARE(n.property("currentIndex").toInt(), 0);
        n.addOption(QStringLiteral("Second"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(n.options().size(), 2);
        QVERIFY(n.options().at(0)->isChecked());
        QVERIFY(!n.options().at(1)->isChecked());
        QCOMPARE(n.options().at(0)->text(), QStringLiteral("First"));
        QCOMPARE(n.options().at(1)->textColor(), QColor(QStringLiteral("#bfbfbf")));
        QCOMPARE(n.options().at(1)->font().pixelSize(), 13);
    }

    void onlyTheCurrentOptionIsMarked()
    {
        NamedSwitcher n;
        for (const char* t : {"a", "b", "c"})
            n.addOption(QString::fromLatin1(t));
        QSignalSpy spy(&n, &NamedSwitcher::currentIndexChanged);
        n.setCurrentIndex(2);
        n.setCurrentIndex(2); // the same value emits again
        QCOMPARE(spy.count(), 2);
        for (int i = 0; i < 3; ++i) {
            CustomButton* b = n.options().at(i);
            QCOMPARE(b->isChecked(), i == 2);
            QCOMPARE(b->property("transparent").toString(), QString::fromLatin1(i == 2 ? "false" : "true"));
            QCOMPARE(b->property("checked").toString(), QString::fromLatin1(i == 2 ? "true" : "false"));
        }
        // Clicking an option makes it current.
        n.options().at(0)->click();
        QCOMPARE(n.currentIndex(), 0);
        QCOMPARE(spy.count(), 3);
        QVERIFY(n.options().at(0)->isChecked());
        QVERIFY(!n.options().at(2)->isChecked());
    }

    void indexOutsideTheListChecksNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 99;
        QTest::newRow("-1") << -1;
        QTest::newRow("-7") << -7;
    }
    void indexOutsideTheListChecksNothing()
    {
        QFETCH(int, index);
        NamedSwitcher n;
        n.addOption(QStringLiteral("a"));
        n.addOption(QStringLiteral("b"));
        n.setCurrentIndex(index);
        QCOMPARE(n.currentIndex(), index);
        for (CustomButton* b : n.options()) {
            QVERIFY(!b->isChecked());
            QCOMPARE(b->property("transparent").toString(), QStringLiteral("true"));
        }
        // A later option added to a switcher that has options does not become current.
        n.addOption(QStringLiteral("c"));
        QCOMPARE(n.currentIndex(), index);
    }

    void iconOptionsAndStyling()
    {
        NamedSwitcher n;
        QPixmap normal(16, 16), hover(16, 16);
        normal.fill(Qt::red);
        hover.fill(Qt::blue);
        n.addIconOption(QSize(12, 12), normal, hover);
        CustomButton* b = n.options().first();
        QVERIFY(b->text().isEmpty());
        QVERIFY(!b->textVisible());
        QCOMPARE(b->iconSize(), QSize(12, 12));
        QCOMPARE(b->pixmap().toImage(), normal.toImage());
        QCOMPARE(b->hoverPixmap().toImage(), hover.toImage());
        n.addOption(QStringLiteral("x"));
        n.setColor(QColor(QStringLiteral("#66707e")));
        n.setFontSize(12);
        for (CustomButton* o : n.options()) {
            QCOMPARE(o->textColor(), QColor(QStringLiteral("#66707e")));
            QCOMPARE(o->font().pixelSize(), 16);
        }
        QCOMPARE(n.fontSize(), 12);
    }

    void switchRowEmitsToggledThenUpdated()
    {
        SettingsEntryWidget row(QStringLiteral("Auto update"), QStringLiteral("Checks at start."), 0);
        QVERIFY(row.switcher);
        QVERIFY(!row.namedSwitcher);
        QVERIFY(!row.lineEdit);
        QStringList order;
        connect(&row, &SettingsEntryWidget::toggled, &row, [&](bool on) { order << QStringLiteral("toggled %1").arg(on); });
        connect(&row, &SettingsEntryWidget::updated, &row, [&] { order << QStringLiteral("updated"); });
        row.switcher->setChecked(true);
        QCOMPARE(order, QStringList({"toggled 1", "updated"}));
        // The switch sits in front of the title.
        auto* title = row.findChild<QWidget*>(QStringLiteral("titleLabel"));
        row.show();
        QVERIFY(row.switcher->x() < title->x());
    }

    void choiceRowEmitsIndexChangedThenUpdated()
    {
        SettingsEntryWidget row(QStringLiteral("Scale"), QStringLiteral("Bigger."), 1);
        QVERIFY(row.namedSwitcher);
        QStringList order;
        connect(&row, &SettingsEntryWidget::indexChanged, &row, [&](int i) { order << QStringLiteral("index %1").arg(i); });
        connect(&row, &SettingsEntryWidget::updated, &row, [&] { order << QStringLiteral("updated"); });
        row.namedSwitcher->addOption(QStringLiteral("100%"));
        QCOMPARE(order, QStringList({"index 0", "updated"}));
        row.namedSwitcher->addOption(QStringLiteral("125%"));
        order.clear();
        row.namedSwitcher->setCurrentIndex(1);
        QCOMPARE(order, QStringList({"index 1", "updated"}));
        QCOMPARE(row.namedSwitcher->styleSheet(), SettingsEntryWidget::namedSwitcherSheet());
        QCOMPARE(row.namedSwitcher->options().first()->textColor(), QColor(QStringLiteral("#66707e")));
    }

    void rowWidthAndSheetsFollowTheScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("padding");
        QTest::newRow("1.0") << 1.0f << 600 << "5px";
        QTest::newRow("1.25") << 1.25f << 750 << "6.25px";
        QTest::newRow("1.875") << 1.875f << 1125 << "9.375px";
    }
    void rowWidthAndSheetsFollowTheScale()
    {
        QFETCH(float, scale);
        QFETCH(int, width);
        QFETCH(QString, padding);
        setUiScaleFactors(1.0f, scale);
        SettingsEntryWidget row(QStringLiteral("Folder"), QStringLiteral("Where."), 2);
        // The row takes its column's width (the settings page holds it to
        // 600 px, scaled): nothing in it asks for more.
        QVERIFY(row.minimumSizeHint().width() < width);
        QVERIFY(row.lineEdit->isReadOnly());
        QCOMPARE(row.lineEdit->height(), int(30 * scale));
        QCOMPARE(row.lineEdit->styleSheet(),
                 "QLineEdit{background-color: #16181e; border: none; color: white; padding-left: " + padding
                     + "; padding-right: " + padding + ";}");
        auto* browse = row.findChild<CustomButton*>(QStringLiteral("browseButton"));
        QVERIFY(browse);
        QCOMPARE(browse->text(), QStringLiteral("Browse..."));
        QCOMPARE(browse->width(), int(80 * scale));
        QVERIFY(browse->styleSheet().contains("height:" + QString::number(30 * scale, 'g', 6) + "px;"));
    }

    void namedSwitcherSheetAtOne()
    {
        QCOMPARE(SettingsEntryWidget::namedSwitcherSheet(),
                 QStringLiteral("NamedSwitcher{background-color: #1d2128; border: 1px solid #2c323a; border-radius: "
                                "4px; height:30px;}CustomButton{background-color: #2d333e; padding-left:15px; "
                                "padding-right:15px; border-radius: 4px; height:30px;}NamedSwitcher>CustomButton{"
                                "border: 1px solid #228bf6; border-width: 1px;}"));
    }

    void cancelledFolderDialogChangesNothing()
    {
        SettingsEntryWidget row(QStringLiteral("Folder"), QStringLiteral("Where."), 2);
        row.lineEdit->setText(QStringLiteral("/some/where"));
        row.show();
        QSignalSpy updated(&row, &SettingsEntryWidget::updated);
        bool sawDialog = false;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, &row, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                sawDialog = true;
                dialog->reject();
            }
        });
        closer.start();
        row.browse_clicked();
        closer.stop();
        QVERIFY(sawDialog);
        QCOMPARE(row.lineEdit->text(), QStringLiteral("/some/where"));
        QCOMPARE(updated.count(), 0);
    }

    // The browse button asks through the kit's file-dialog door: the caption,
    // the field's folder as start and the folder options; the answer fills
    // the field, a cancel leaves it. Once the scripted answers are gone the
    // door opens the real dialog again.
    void folderRowAsksThroughTheFileDialogHelper()
    {
        SettingsEntryWidget row(QStringLiteral("Folder"), QStringLiteral("Where."), 2);
        row.lineEdit->setText(QStringLiteral("/some/where"));
        {
            FileDialogs::ScriptedAnswers answers({QStringLiteral("/chosen/folder"), QString()});
            row.browse_clicked();
            QCOMPARE(row.lineEdit->text(), QStringLiteral("/chosen/folder"));
            row.browse_clicked();
            QCOMPARE(row.lineEdit->text(), QStringLiteral("/chosen/folder"));
            row.browse_clicked(); // queue exhausted: answers as a cancel
            QCOMPARE(row.lineEdit->text(), QStringLiteral("/chosen/folder"));

            QCOMPARE(answers.requests.size(), 3);
            const FileDialogs::Request& first = answers.requests.at(0);
            QCOMPARE(first.kind, FileDialogs::Request::ExistingDirectory);
            QCOMPARE(first.parent, static_cast<QWidget*>(&row));
            QCOMPARE(first.caption, QStringLiteral("Browse..."));
            QCOMPARE(first.start, QStringLiteral("/some/where"));
            QCOMPARE(first.options, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks
                                        | QFileDialog::HideNameFilterDetails);
            QCOMPARE(answers.requests.at(1).start, QStringLiteral("/chosen/folder"));
        }
        // Scripted answers gone: the real dialog shows (and is cancelled here).
        row.show();
        bool sawDialog = false;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, &row, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                sawDialog = true;
                dialog->reject();
            }
        });
        closer.start();
        row.browse_clicked();
        closer.stop();
        QVERIFY(sawDialog);
        QCOMPARE(row.lineEdit->text(), QStringLiteral("/chosen/folder"));
    }

    void otherTypesHaveNoControl()
    {
        SettingsEntryWidget row(QStringLiteral("Info"), QStringLiteral("Nothing to set."), 7);
        QVERIFY(!row.switcher);
        QVERIFY(!row.namedSwitcher);
        QVERIFY(!row.lineEdit);
        row.browse_clicked(); // no folder field: nothing happens
        QCOMPARE(row.entryType(), 7);
    }
};

} // namespace tst_switchers

VXL_TEST_MAIN(tst_switchers::TestSwitchers)
#include "tst_switchers.moc"
