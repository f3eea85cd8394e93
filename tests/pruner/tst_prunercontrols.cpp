#include "testsupport.h"

#include "pruner/prunebutton.h"
#include "pruner/prunerlayer.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersmodule.h"
#include "widgets/custombutton.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Reads the push button's own hints next to the corrected ones.
class HintProbe : public PruneButton
{
public:
    QSize pushHint() const { return QPushButton::sizeHint(); }
    QSize pushMinimumHint() const { return QPushButton::minimumSizeHint(); }
};

// One line per scale: "scale pushW pushH hintW hintH pushMinW pushMinH minW minH".
QString hintLine(float scale)
{
    setUiScaleFactors(scale, 1.0f);
    HintProbe probe;
    const QSize a = probe.pushHint();
    const QSize b = probe.sizeHint();
    const QSize c = probe.pushMinimumHint();
    const QSize d = probe.minimumSizeHint();
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(double(scale))
        .arg(a.width())
        .arg(a.height())
        .arg(b.width())
        .arg(b.height())
        .arg(c.width())
        .arg(c.height())
        .arg(d.width())
        .arg(d.height());
}

CustomButton* memberNamed(PrunerLayersModule& module, const QString& text)
{
    if (text == QLatin1String("Box"))
        return module.boxButton;
    if (text == QLatin1String("Circle"))
        return module.circleButton;
    if (text == QLatin1String("Polygon"))
        return module.polygonButton;
    if (text == QLatin1String("Split"))
        return module.splitButton;
    if (text == QLatin1String("Time"))
        return module.timeButton;
    if (text == QLatin1String("Optimize"))
        return module.optimizeButton;
    return nullptr;
}

QList<CustomButton*> kindButtons(PrunerLayersModule& module)
{
    return {module.boxButton, module.circleButton, module.polygonButton, module.splitButton};
}

// Presses and releases at a point of `root` as the window system would: on
// the deepest widget there, from which an ignored press travels up.
void clickAt(QWidget* root, const QPoint& pos, Qt::MouseButton button)
{
    QWidget* target = root->childAt(pos);
    if (!target)
        target = root;
    const QPoint local = target->mapFrom(root, pos);
    QTest::mousePress(target, button, Qt::NoModifier, local);
    QTest::mouseRelease(target, button, Qt::NoModifier, local);
}

PrunerLayerProperties record(PrunerLayerProperties::Type type)
{
    PrunerLayerProperties p;
    p.type = type;
    p.x2 = 4;
    p.y2 = 3;
    return p;
}

} // namespace

// The hint rule under a screen of 192 logical dpi; started by the test below
// with QT_FONT_DPI=192 in its environment.
VXL_TEST_GUI_CHILD(pruneButtonHints)
{
    QTextStream out(stdout);
    out << QApplication::desktop()->logicalDpiX() << '\n';
    out << hintLine(1.0f) << '\n';
    out << hintLine(2.0f) << '\n';
    return 0;
}

class TestPrunerControls : public QObject
{
    Q_OBJECT
private slots:
    void init() { setUiScaleFactors(1.0f, 1.0f); }

    // The prune button.
    void holdLastsFiveSecondsByDefault();
    void holdWithAnyMouseButton_data();
    void holdWithAnyMouseButton();
    void keyboardNeverPrunes();
    void holdEndsWhenTheButtonGoes_data();
    void holdEndsWhenTheButtonGoes();
    void buttonSize_data();
    void buttonSize();
    void sizeHintsFollowTheScreenDpi();

    // The layers module.
    void buttonGrid_data();
    void buttonGrid();
    void kindButtonsRequestModes_data();
    void kindButtonsRequestModes();
    void timeAndOptimizeButtons();
    void setModeChecksOneKind_data();
    void setModeChecksOneKind();
    void platformGating_data();
    void platformGating();
    void inversionSwitch();
    void pressOnTheList_data();
    void pressOnTheList();
    void cardsListedInOrderAndScaledOnce();
    void followedCardGoes_data();
    void followedCardGoes();
};

void TestPrunerControls::holdLastsFiveSecondsByDefault()
{
    PruneButton button;
    QCOMPARE(button.holdDuration(), 5000);
    QCOMPARE(button.pieAngle(), 0.0);
    QCOMPARE(button.holdAnimation()->state(), QAbstractAnimation::Stopped);
}

void TestPrunerControls::holdWithAnyMouseButton_data()
{
    QTest::addColumn<int>("mouseButtonCode");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestPrunerControls::holdWithAnyMouseButton()
{
    QFETCH(int, mouseButtonCode);
    const auto mouseButton = Qt::MouseButton(mouseButtonCode);
    PruneButton button;
    button.setHoldDuration(150);
    QSignalSpy prune(&button, &PruneButton::pruneRequested);
    QSignalSpy pressed(&button, &QAbstractButton::pressed);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QAbstractAnimation* hold = button.holdAnimation();

    // Released one step before the end: nothing, then or later.
    QTest::mousePress(&button, mouseButton);
    QCOMPARE(hold->state(), QAbstractAnimation::Running);
    QVERIFY(!button.isDown());
    hold->setCurrentTime(149);
    QVERIFY(button.pieAngle() > 350.0);
    QTest::mouseRelease(&button, mouseButton);
    QCOMPARE(hold->state(), QAbstractAnimation::Stopped);
    QTest::qWait(300);
    QCOMPARE(prune.count(), 0);

    // A new press starts again from 0 and needs the whole duration.
    QTest::mousePress(&button, mouseButton);
    QCOMPARE(hold->currentTime(), 0);
    QCOMPARE(button.pieAngle(), 0.0);
    QTRY_COMPARE(prune.count(), 1);
    QCOMPARE(button.pieAngle(), 360.0);

    // Still held after the end, then released: no second request.
    QTest::qWait(300);
    QTest::mouseRelease(&button, mouseButton);
    QTest::qWait(50);
    QCOMPARE(prune.count(), 1);

    QCOMPARE(pressed.count(), 0);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!button.isDown());
}

void TestPrunerControls::keyboardNeverPrunes()
{
    PruneButton button;
    button.setHoldDuration(100);
    button.show();
    button.setFocus();
    QSignalSpy prune(&button, &PruneButton::pruneRequested);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);

    QTest::keyPress(&button, Qt::Key_Space);
    QCOMPARE(button.holdAnimation()->state(), QAbstractAnimation::Stopped);
    QTest::qWait(250);
    QTest::keyRelease(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::qWait(250);

    // The keys reached the push button, which clicked: no prune.
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(prune.count(), 0);
}

void TestPrunerControls::holdEndsWhenTheButtonGoes_data()
{
    QTest::addColumn<bool>("hide");
    QTest::newRow("disabled") << false;
    QTest::newRow("hidden") << true;
}

void TestPrunerControls::holdEndsWhenTheButtonGoes()
{
    // Locked or taken away mid-hold, the button never sees the release: the
    // hold must end there rather than start a prune on its own.
    QFETCH(bool, hide);
    PruneButton button;
    button.setHoldDuration(150);
    button.show();
    QSignalSpy prune(&button, &PruneButton::pruneRequested);

    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(button.holdAnimation()->state(), QAbstractAnimation::Running);
    if (hide)
        button.hide();
    else
        button.setEnabled(false);
    QCOMPARE(button.holdAnimation()->state(), QAbstractAnimation::Stopped);
    QTest::qWait(300);
    QCOMPARE(prune.count(), 0);

    // Back again, a full hold still works.
    button.show();
    button.setEnabled(true);
    QTest::mousePress(&button, Qt::LeftButton);
    QTRY_COMPARE(prune.count(), 1);
}

void TestPrunerControls::buttonSize_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("height");
    QTest::newRow("1.0") << 1.0f << 60;
    QTest::newRow("1.25") << 1.25f << 75;
    QTest::newRow("2.0") << 2.0f << 120;
}

void TestPrunerControls::buttonSize()
{
    QFETCH(float, scale);
    QFETCH(int, height);
    setUiScaleFactors(1.0f, scale);
    PruneButton button;
    QCOMPARE(button.minimumHeight(), height);
    QCOMPARE(button.maximumHeight(), height);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
}

void TestPrunerControls::sizeHintsFollowTheScreenDpi()
{
    // At the tests' 96 dpi the screen factor is 1: the hints are the push
    // button's own at any scale.
    QVERIFY2(QApplication::desktop()->logicalDpiX() == 96, "run with QT_FONT_DPI=96, as CTest does");
    for (float scale : {1.0f, 2.0f}) {
        const QStringList v = hintLine(scale).split(QLatin1Char(' '));
        QCOMPARE(v.at(3), v.at(1));
        QCOMPARE(v.at(4), v.at(2));
        QCOMPARE(v.at(7), v.at(5));
        QCOMPARE(v.at(8), v.at(6));
    }

    const QByteArray previous = qgetenv("QT_FONT_DPI");
    qputenv("QT_FONT_DPI", "192");
    QProcess* child = vxltest::startChild(QStringLiteral("pruneButtonHints"), {}, this);
    qputenv("QT_FONT_DPI", previous);
    QVERIFY(child->waitForFinished(30000));
    QCOMPARE(child->exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child->readAllStandardOutput()).split(QLatin1Char('\n'));
    QVERIFY2(lines.size() >= 3, qPrintable(child->readAllStandardError()));
    QCOMPARE(lines.at(0), QStringLiteral("192"));

    // Scale 1 on a screen of factor 2: width halved (truncated), height kept.
    const QStringList one = lines.at(1).split(QLatin1Char(' '));
    QCOMPARE(one.size(), 9);
    QVERIFY(one.at(1).toInt() > 2);
    QCOMPARE(one.at(3).toInt(), int(one.at(1).toInt() / 2.0));
    QCOMPARE(one.at(4), one.at(2));
    QCOMPARE(one.at(7).toInt(), int(one.at(5).toInt() / 2.0));
    QCOMPARE(one.at(8), one.at(6));

    // Scale 2 is the screen's own factor: the hints stay.
    const QStringList two = lines.at(2).split(QLatin1Char(' '));
    QCOMPARE(two.size(), 9);
    QCOMPARE(two.at(3), two.at(1));
    QCOMPARE(two.at(4), two.at(2));
    QCOMPARE(two.at(7), two.at(5));
    QCOMPARE(two.at(8), two.at(6));
    delete child;
}

void TestPrunerControls::buttonGrid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("Box") << "Box" << 0 << 0;
    QTest::newRow("Circle") << "Circle" << 0 << 1;
    QTest::newRow("Polygon") << "Polygon" << 0 << 2;
    QTest::newRow("Split") << "Split" << 1 << 0;
    QTest::newRow("Time") << "Time" << 1 << 1;
    QTest::newRow("Optimize") << "Optimize" << 1 << 2;
}

void TestPrunerControls::buttonGrid()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(int, column);
    PrunerLayersModule module(Workspace::Java);
    CustomButton* button = memberNamed(module, text);
    QVERIFY(button);
    QCOMPARE(button->text(), text);

    auto* grid = qobject_cast<QGridLayout*>(module.layout()->itemAt(0)->layout());
    QVERIFY(grid);
    const int index = grid->indexOf(button);
    QVERIFY(index >= 0);
    int r = -1, c = -1, rs = 0, cs = 0;
    grid->getItemPosition(index, &r, &c, &rs, &cs);
    QCOMPARE(r, row);
    QCOMPARE(c, column);
    QCOMPARE(button->minimumHeight(), 65);
    QCOMPARE(button->maximumHeight(), 65);
    QCOMPARE(button->orientation(), Qt::Vertical);
}

void TestPrunerControls::kindButtonsRequestModes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("Box") << "Box" << int(PrunerLayerProperties::BOX);
    QTest::newRow("Circle") << "Circle" << int(PrunerLayerProperties::CIRCLE);
    QTest::newRow("Polygon") << "Polygon" << int(PrunerLayerProperties::POLYGON);
    QTest::newRow("Split") << "Split" << int(PrunerLayerProperties::SPLIT);
}

void TestPrunerControls::kindButtonsRequestModes()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    PrunerLayersModule module(Workspace::Java);
    QList<int> modes;
    connect(&module, &PrunerLayersModule::changeModeRequested, this, [&](PrunerLayerProperties::Type m) {
        modes << int(m);
    });
    CustomButton* button = memberNamed(module, text);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(modes, QList<int>({mode}));
    // The workspace answers; a second click on the checked button asks for none.
    module.setMode(PrunerLayerProperties::Type(mode));
    QVERIFY(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(modes, QList<int>({mode, int(PrunerLayerProperties::NONE)}));
    module.setMode(PrunerLayerProperties::NONE);
    for (CustomButton* b : kindButtons(module))
        QVERIFY(!b->isChecked());
}

void TestPrunerControls::timeAndOptimizeButtons()
{
    {
        PrunerLayersModule java(Workspace::Java);
        QList<int> modes;
        connect(&java, &PrunerLayersModule::changeModeRequested, this,
                [&](PrunerLayerProperties::Type m) { modes << int(m); });
        QSignalSpy optimize(&java, &PrunerLayersModule::optimizationRequested);
        QTest::mouseClick(java.timeButton, Qt::LeftButton);
        QTest::mouseClick(java.timeButton, Qt::LeftButton);
        QCOMPARE(modes, QList<int>({int(PrunerLayerProperties::TIME), int(PrunerLayerProperties::TIME)}));
        QVERIFY(!java.timeButton->isChecked());
        QTest::mouseClick(java.optimizeButton, Qt::LeftButton);
        QCOMPARE(optimize.count(), 0);
    }
    {
        PrunerLayersModule bedrock(Workspace::Bedrock);
        QList<int> modes;
        connect(&bedrock, &PrunerLayersModule::changeModeRequested, this,
                [&](PrunerLayerProperties::Type m) { modes << int(m); });
        QSignalSpy optimize(&bedrock, &PrunerLayersModule::optimizationRequested);
        QTest::mouseClick(bedrock.optimizeButton, Qt::LeftButton);
        QCOMPARE(optimize.count(), 1);
        QVERIFY(!bedrock.optimizeButton->isChecked());
        QTest::mouseClick(bedrock.timeButton, Qt::LeftButton);
        QVERIFY(modes.isEmpty());
    }
}

void TestPrunerControls::setModeChecksOneKind_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("checked");
    QTest::newRow("BOX") << int(PrunerLayerProperties::BOX) << "Box";
    QTest::newRow("CIRCLE") << int(PrunerLayerProperties::CIRCLE) << "Circle";
    QTest::newRow("SPLIT") << int(PrunerLayerProperties::SPLIT) << "Split";
    QTest::newRow("POLYGON") << int(PrunerLayerProperties::POLYGON) << "Polygon";
    QTest::newRow("NONE") << int(PrunerLayerProperties::NONE) << "";
    QTest::newRow("TIME") << int(PrunerLayerProperties::TIME) << "";
}

void TestPrunerControls::setModeChecksOneKind()
{
    QFETCH(int, mode);
    QFETCH(QString, checked);
    PrunerLayersModule module(Workspace::Java);
    // Every kind button checked beforehand: setMode must clear the others.
    for (CustomButton* b : kindButtons(module))
        setCheckedProperty(b, true);
    int emitted = 0;
    connect(&module, &PrunerLayersModule::changeModeRequested, this, [&] { ++emitted; });
    connect(&module, &PrunerLayersModule::clearSelectionRequested, this, [&] { ++emitted; });
    connect(&module, &PrunerLayersModule::invertedChanged, this, [&] { ++emitted; });
    connect(&module, &PrunerLayersModule::optimizationRequested, this, [&] { ++emitted; });

    module.setMode(PrunerLayerProperties::Type(mode));
    for (CustomButton* b : kindButtons(module)) {
        const bool expected = b->text() == checked;
        QCOMPARE(b->isChecked(), expected);
        QCOMPARE(b->property("checked").toString(), expected ? QStringLiteral("true") : QStringLiteral("false"));
    }
    QVERIFY(!module.timeButton->isChecked());
    QCOMPARE(emitted, 0);
}

void TestPrunerControls::platformGating_data()
{
    QTest::addColumn<int>("platform");
    QTest::addColumn<bool>("timeEnabled");
    QTest::addColumn<bool>("optimizeEnabled");
    QTest::newRow("Java") << int(Workspace::Java) << true << false;
    QTest::newRow("Bedrock") << int(Workspace::Bedrock) << false << true;
    QTest::newRow("Xbox 360") << int(Workspace::X360) << true << false;
    QTest::newRow("PlayStation 3") << int(Workspace::PS3) << true << false;
    QTest::newRow("Wii U") << int(Workspace::WiiU) << true << false;
}

void TestPrunerControls::platformGating()
{
    QFETCH(int, platform);
    QFETCH(bool, timeEnabled);
    QFETCH(bool, optimizeEnabled);
    PrunerLayersModule module{Workspace::Platform(platform)};
    const QColor grey(QStringLiteral("#666"));
    const QColor tint(QStringLiteral("#bfbfbf"));

    // A button that works says what it does; one that does not, why.
    const QString refusedTime = QStringLiteral("Java and Console worlds only");
    const QString refusedOptimize = QStringLiteral("Bedrock worlds only");
    QCOMPARE(module.timeButton->isEnabled(), timeEnabled);
    QVERIFY(!module.timeButton->toolTip().isEmpty());
    QCOMPARE(module.timeButton->toolTip() == refusedTime, !timeEnabled);
    QCOMPARE(module.timeButton->textColor(), timeEnabled ? tint : grey);
    QCOMPARE(module.optimizeButton->isEnabled(), optimizeEnabled);
    QVERIFY(!module.optimizeButton->toolTip().isEmpty());
    QCOMPARE(module.optimizeButton->toolTip() == refusedOptimize, !optimizeEnabled);
    QCOMPARE(module.optimizeButton->textColor(), optimizeEnabled ? tint : grey);
    for (CustomButton* b : kindButtons(module)) {
        QVERIFY(b->isEnabled());
        QCOMPARE(b->textColor(), tint);
        QVERIFY2(b->toolTip().contains(QLatin1String("map")), qPrintable(b->text() + ": " + b->toolTip()));
    }
    // The switch says which chunks each side deletes.
    for (CustomButton* option : module.invertSwitcher->options())
        QVERIFY2(option->toolTip().contains(QLatin1String("delete")), qPrintable(option->text()));
}

void TestPrunerControls::inversionSwitch()
{
    PrunerLayersModule module(Workspace::Java);
    NamedSwitcher* sw = module.invertSwitcher;
    QCOMPARE(sw->options().size(), 2);
    QCOMPARE(sw->options().at(0)->text(), QStringLiteral("Normal"));
    QCOMPARE(sw->options().at(1)->text(), QStringLiteral("Inverted"));
    QCOMPARE(sw->currentIndex(), 0);
    QVERIFY(!module.isInverted());

    QList<bool> values;
    connect(&module, &PrunerLayersModule::invertedChanged, this, [&](bool v) { values << v; });
    QTest::mouseClick(sw->options().at(1), Qt::LeftButton);
    QCOMPARE(values, QList<bool>({true}));
    QTest::mouseClick(sw->options().at(0), Qt::LeftButton);
    QCOMPARE(values, QList<bool>({true, false}));

    // After a prune the workspace resets the switch: it shows "Normal" again
    // and whatever it reports carries false.
    QTest::mouseClick(sw->options().at(1), Qt::LeftButton);
    QVERIFY(module.isInverted());
    values.clear();
    module.setInverted(false);
    QCOMPARE(sw->currentIndex(), 0);
    QVERIFY(sw->options().at(0)->isChecked());
    QVERIFY(!sw->options().at(1)->isChecked());
    QVERIFY(!module.isInverted());
    QVERIFY(!values.contains(true));
    module.setInverted(true);
    QCOMPARE(sw->currentIndex(), 1);
    QCOMPARE(values.last(), true);
}

void TestPrunerControls::pressOnTheList_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("mouseButtonCode");
    QTest::addColumn<int>("clears");
    QTest::newRow("empty part, left") << "empty" << int(Qt::LeftButton) << 1;
    QTest::newRow("empty part, right") << "empty" << int(Qt::RightButton) << 0;
    QTest::newRow("empty part, middle") << "empty" << int(Qt::MiddleButton) << 0;
    QTest::newRow("card title, left") << "title" << int(Qt::LeftButton) << 0;
    QTest::newRow("card thumbnail, left") << "thumbnail" << int(Qt::LeftButton) << 0;
    QTest::newRow("card, right") << "title" << int(Qt::RightButton) << 0;
}

void TestPrunerControls::pressOnTheList()
{
    QFETCH(QString, where);
    QFETCH(int, mouseButtonCode);
    const auto mouseButton = Qt::MouseButton(mouseButtonCode);
    QFETCH(int, clears);
    PrunerLayersModule module(Workspace::Java);
    PrunerLayers layers;
    PrunerLayer* card = layers.addLayer(record(PrunerLayerProperties::BOX));
    module.addLayer(card);
    module.resize(260, 700);
    module.show();
    QVERIFY(QTest::qWaitForWindowExposed(&module));
    QSignalSpy clear(&module, &PrunerLayersModule::clearSelectionRequested);
    QSignalSpy select(card, &PrunerLayer::layerSelectRequested);

    QWidget* list = module.layersWidget;
    QPoint pos;
    if (where == QLatin1String("empty")) {
        pos = QPoint(list->width() / 2, list->height() - 20);
        QVERIFY(card->geometry().bottom() < pos.y());
        QVERIFY(!list->childAt(pos));
    } else if (where == QLatin1String("title")) {
        pos = card->titleLabel->mapTo(list, card->titleLabel->rect().center());
    } else {
        pos = card->thumbnailLabel->mapTo(list, card->thumbnailLabel->rect().center());
    }
    clickAt(list, pos, mouseButton);
    QCOMPARE(clear.count(), clears);
    QCOMPARE(select.count(), where == QLatin1String("empty") ? 0 : 1);
}

void TestPrunerControls::cardsListedInOrderAndScaledOnce()
{
    setUiScaleFactors(1.0f, 2.0f);
    PrunerLayersModule module(Workspace::Java);
    QCOMPARE(module.boxButton->maximumHeight(), 130);
    auto* grid = qobject_cast<QGridLayout*>(module.layout()->itemAt(0)->layout());
    QCOMPARE(grid->spacing(), 10);
    QCOMPARE(module.layersLayout->spacing(), 20);
    QCOMPARE(module.layersLayout->contentsMargins(), QMargins(0, 20, 12, 20));

    PrunerLayers layers;
    QList<PrunerLayer*> cards;
    for (auto type : {PrunerLayerProperties::BOX, PrunerLayerProperties::CIRCLE, PrunerLayerProperties::TIME}) {
        PrunerLayer* card = layers.addLayer(record(type));
        module.addLayer(card);
        cards << card;
        // The empty list's hint stays first, hidden once a card came.
        QCOMPARE(module.layersLayout->count(), cards.size() + 2);
        QCOMPARE(module.layersLayout->itemAt(0)->widget(), static_cast<QWidget*>(module.emptyHint));
        QVERIFY(module.emptyHint->isHidden());
        for (int i = 0; i < cards.size(); ++i)
            QCOMPARE(module.layersLayout->itemAt(i + 1)->widget(), cards.at(i));
        QVERIFY(module.layersLayout->itemAt(cards.size() + 1)->spacerItem());
        QCOMPARE(module.layersLayout->stretch(cards.size() + 1), 1);
        QCOMPARE(card->parentWidget(), module.layersWidget);
    }

    // The first card's layouts were scaled when it came, not again with the others.
    PrunerLayer* first = cards.first();
    QCOMPARE(first->layout()->contentsMargins(), QMargins(16, 0, 16, 0));
    QCOMPARE(first->controlsLayout->spacing(), 12);
    QCOMPARE(cards.last()->controlsLayout->spacing(), 12);
    QCOMPARE(grid->spacing(), 10);
    QCOMPARE(module.layersLayout->spacing(), 20);

    // Removing a card through the model takes it out of the list; the stretch stays last.
    layers.removeLayer(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(module.layersLayout->count(), 4);
    QCOMPARE(module.layersLayout->itemAt(1)->widget(), cards.at(0));
    QCOMPARE(module.layersLayout->itemAt(2)->widget(), cards.at(2));
    QVERIFY(module.layersLayout->itemAt(3)->spacerItem());
}


void TestPrunerControls::followedCardGoes_data()
{
    QTest::addColumn<bool>("clearAll"); // a prune's clear, else the one card removed
    QTest::newRow("removed") << false;
    QTest::newRow("cleared") << true;
}

// The list follows its newest card until the card is painted whole in view.
// A card that goes before that (never shown here) is let go as it is taken
// away: it is not touched while it is destroyed (the sanitizer build checks
// that), and the list goes on with the cards that stay.
void TestPrunerControls::followedCardGoes()
{
    QFETCH(bool, clearAll);
    PrunerLayersModule module(Workspace::Java);
    PrunerLayers layers;
    module.addLayer(layers.addLayer(record(PrunerLayerProperties::BOX)));
    QPointer<PrunerLayer> followed = layers.addLayer(record(PrunerLayerProperties::CIRCLE));
    module.addLayer(followed);
    if (clearAll)
        layers.clear();
    else
        layers.removeLayer(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(followed.isNull());

    // The list goes on: the cards that stay, then a new one, above the stretch.
    PrunerLayer* next = layers.addLayer(record(PrunerLayerProperties::BOX));
    module.addLayer(next);
    QList<QWidget*> listed;
    for (int i = 1; i < module.layersLayout->count() - 1; ++i)
        listed << module.layersLayout->itemAt(i)->widget();
    QList<QWidget*> wanted;
    for (PrunerLayer* card : layers.layers())
        wanted << card;
    QCOMPARE(listed, wanted);
    QCOMPARE(listed.last(), static_cast<QWidget*>(next));
    QVERIFY(module.layersLayout->itemAt(module.layersLayout->count() - 1)->spacerItem());
}

VXL_TEST_MAIN(TestPrunerControls)
#include "tst_prunercontrols.moc"
