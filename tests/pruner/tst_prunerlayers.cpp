/*
 * Drives the pruner's layer model and its per-kind cards through Qt Test and checks the records,
 * control values, signals and thumbnails that result. Each slot builds either a PrunerLayers model
 * or a single card, then works it through public calls, inner spin boxes, mouse presses or a
 * dialog answer. QSignalSpy counts both the card's layerUpdated and the model's layersUpdated,
 * which tells user edits apart from silent updateControls calls. Removed cards are only freed once
 * deferred deletes run, so slots that check freeing hold QPointer handles and flush those events
 * before looking.
 */
#include "modalanswer.h"
#include "testsupport.h"

#include "pruner/prunerlayer.h"
#include "pruner/prunerlayerbox.h"
#include "pruner/prunerlayercircle.h"
#include "pruner/prunerlayerpolygon.h"
#include "pruner/prunerlayers.h"
#include "pruner/prunerlayersplit.h"
#include "pruner/prunerlayertime.h"
#include "widgets/correctingdoublespinbox.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customdoublespinbox.h"
#include "widgets/customspinbox.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_prunerlayers {

namespace {

// Builds a record of the given kind from two points, leaving every other field at its default; the
// y fields carry the Z coordinate, as the zSpinBox checks below show.
PrunerLayerProperties record(PrunerLayerProperties::Type type, double x1 = 0, double y1 = 0, double x2 = 0,
                             double y2 = 0)
{
    PrunerLayerProperties p;
    p.type = type;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    return p;
}

// Frees what deleteLater() queued.
void runDeferredDeletes()
{
    // Only DeferredDelete events are delivered, for every receiver since the receiver is nullptr,
    // so QPointer handles go null without spinning the whole event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Both sides are converted to ARGB32 so pixmaps held in different native formats still compare
// pixel by pixel; a null first pixmap always fails, so two null pixmaps never count as equal.
bool sameImage(const QPixmap& a, const QPixmap& b)
{
    return !a.isNull() && a.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Types the value into the control as a user edit (not silent).
void edit(CustomDoubleSpinBox* box, double value)
{
    // Setting the inner spin box fires its valueChanged path, unlike updateControls, so the card
    // treats this as an edit and emits layerUpdated.
    box->spinBox->setValue(value);
}

} // namespace

// Each private slot is one test; a slot ending in _data feeds its rows to the slot of the same
// name through QFETCH.
class TestPrunerLayers : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any slot, fixing the UI scale at 1 so that sizes and pixel positions
    // checked below are not scaled.
    void initTestCase() { setUiScaleFactors(1.0f, 1.0f); }

    // --- model ---------------------------------------------------------
    void addLayerMakesTheKindsCard_data();
    void addLayerMakesTheKindsCard();
    void selection();
    void removeAndClear();
    void inversion();
    void cardEditsReachTheModel();
    void renderInterfaceOverRealCards();
    void snapshotIsACopy();

    // --- card ----------------------------------------------------------
    void selectionLook_data();
    void selectionLook();
    void anyButtonPressSelects_data();
    void anyButtonPressSelects();
    void deleteButtonRemovesTheCard();

    // --- kinds ---------------------------------------------------------
    void splitShowsBearing_data();
    void splitShowsBearing();
    void splitEdits();
    void boxAndCircleMoveKeepingSize();
    void circleRimOnCentreTakesDirectionZero();
    void invertedBoxShowsZeroUntilNextEdit();
    void updateControlsIsSilent_data();
    void updateControlsIsSilent();
    void controlRanges_data();
    void controlRanges();
    void drawnValuesShowHundredths_data();
    void drawnValuesShowHundredths();
    void timeCard();

    // --- thumbnails ----------------------------------------------------
    void splitCanvasIsOpaque();
    void stockThumbnails_data();
    void stockThumbnails();
    void polygonThumbnail_data();
    void polygonThumbnail();
    void splitThumbnail_data();
    void splitThumbnail();
};

// Kinds 1 to 5 each have a card title; 0, 6 and -1 carry an empty title, which marks a kind that
// addLayer must refuse.
void TestPrunerLayers::addLayerMakesTheKindsCard_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("box") << 1 << "BOX";
    QTest::newRow("circle") << 2 << "CIRCLE";
    QTest::newRow("split") << 3 << "SPLIT";
    QTest::newRow("polygon") << 4 << "POLYGON";
    QTest::newRow("time") << 5 << "TIME";
    QTest::newRow("beyond") << 6 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestPrunerLayers::addLayerMakesTheKindsCard()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    PrunerLayers layers;
    // A first card is added before the spy exists, so only the second addLayer is counted and the
    // selection hand-off can be seen.
    PrunerLayer* first = layers.addLayer(record(PrunerLayerProperties::BOX, 0, 0, 2, 2));
    QVERIFY(first);
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);

    PrunerLayer* card = layers.addLayer(record(PrunerLayerProperties::Type(type), 1, 2, 3, 4));
    // A refused kind returns null and must leave the list, the first card's selection and the
    // model's signal untouched.
    if (title.isEmpty()) {
        QVERIFY(!card);
        QCOMPARE(layers.layers().size(), 1);
        QCOMPARE(updated.count(), 0);
        QVERIFY(first->isSelected());
        return;
    }
    QVERIFY(card);
    QCOMPARE(card->title(), title);
    QCOMPARE(card->titleLabel->text(), title);
    QCOMPARE(int(card->type()), type);
    QCOMPARE(layers.layers(), (QList<PrunerLayer*>{first, card}));
    // The new card is the only selected one.
    QVERIFY(card->isSelected());
    QVERIFY(!first->isSelected());
    QCOMPARE(layers.selectedLayer(), card);
    // At least one, not exactly one, since adding a card may emit more than once.
    QVERIFY(updated.count() >= 1);
    QVERIFY(!card->thumbnail().isNull());
}

void TestPrunerLayers::selection()
{
    PrunerLayers layers;
    PrunerLayer* a = layers.addLayer(record(PrunerLayerProperties::BOX, 0, 0, 1, 1));
    PrunerLayer* b = layers.addLayer(record(PrunerLayerProperties::CIRCLE, 0, 0, 1, 0));
    PrunerLayer* c = layers.addLayer(record(PrunerLayerProperties::TIME));
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);

    // Selecting by index emits exactly one layersUpdated.
    layers.selectLayer(0);
    QCOMPARE(updated.count(), 1);
    QVERIFY(a->isSelected() && !b->isSelected() && !c->isSelected());

    // A press on another card selects it alone.
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!a->isSelected() && b->isSelected() && !c->isSelected());
    QCOMPARE(layers.selectedLayer(), b);

    // An index of -1 clears the selection on every card.
    layers.selectLayer(-1);
    QVERIFY(!a->isSelected() && !b->isSelected() && !c->isSelected());
    QVERIFY(!layers.selectedLayer());
    // Three in all: one for selectLayer(0), one for the mouse press, one for the -1 deselection.
    QCOMPARE(updated.count(), 3);
}

void TestPrunerLayers::removeAndClear()
{
    PrunerLayers layers;
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);
    // Clearing an empty model still emits once.
    layers.clear();
    QCOMPARE(updated.count(), 1);
    QVERIFY(layers.isEmpty());

    QPointer<PrunerLayer> a = layers.addLayer(record(PrunerLayerProperties::BOX, 0, 0, 1, 1));
    QPointer<PrunerLayer> b = layers.addLayer(record(PrunerLayerProperties::SPLIT, 0, 0, 1, 0));
    QPointer<PrunerLayer> c = layers.addLayer(record(PrunerLayerProperties::TIME));
    updated.clear();

    // Indices below zero or at the list size are ignored with no signal.
    layers.removeLayer(-1);
    layers.removeLayer(3);
    QCOMPARE(updated.count(), 0);
    QCOMPARE(layers.layers().size(), 3);

    layers.removeLayer(1);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(layers.layers(), (QList<PrunerLayer*>{a.data(), c.data()}));
    // A removed card no longer speaks to the model while it waits to be freed.
    emit b->layerUpdated();
    QCOMPARE(updated.count(), 1);
    runDeferredDeletes();
    // Only the removed card is gone after the flush; the others are still owned by the model.
    QVERIFY(b.isNull());
    QVERIFY(!a.isNull());

    updated.clear();
    // Clearing drops the selection as well and queues every remaining card for freeing.
    layers.clear();
    QCOMPARE(updated.count(), 1);
    QVERIFY(layers.isEmpty());
    QVERIFY(!layers.selectedLayer());
    runDeferredDeletes();
    QVERIFY(a.isNull());
    QVERIFY(c.isNull());
}

void TestPrunerLayers::inversion()
{
    PrunerLayers layers;
    PrunerLayer* box = layers.addLayer(record(PrunerLayerProperties::BOX, 0, 0, 1, 1));
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);
    // A marker picture shows whether the thumbnails were repainted.
    QPixmap marker(5, 5);
    marker.fill(Qt::green);
    // The marker replaces the stock picture, so a later match with the marker means no repaint
    // happened.
    box->setThumbnail(marker);

    // The model starts not inverted, so setting false again is a no-op: no signal, no repaint.
    layers.setInverted(false);
    QCOMPARE(updated.count(), 0);
    QVERIFY(sameImage(box->thumbnail(), marker));

    // A real change emits once and repaints the box with its stock inverse picture.
    layers.setInverted(true);
    QCOMPARE(updated.count(), 1);
    QVERIFY(layers.isInverted());
    QVERIFY(sameImage(box->thumbnail(), IconStore::instance()->thumbBoxDeleteInverse));

    box->setThumbnail(marker);
    // Setting true a second time changes nothing, so the marker survives and the count stays at 1.
    layers.setInverted(true);
    QCOMPARE(updated.count(), 1);
    QVERIFY(sameImage(box->thumbnail(), marker));
}

void TestPrunerLayers::cardEditsReachTheModel()
{
    PrunerLayers layers;
    auto* box = qobject_cast<PrunerLayerBox*>(layers.addLayer(record(PrunerLayerProperties::BOX, 0, 0, 4, 4)));
    auto* split = qobject_cast<PrunerLayerSplit*>(layers.addLayer(record(PrunerLayerProperties::SPLIT, 0, 0, 1, 0)));
    QVERIFY(box && split);
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);

    // An edit on a card's control reaches the model as one layersUpdated.
    edit(box->xSpinBox, 7);
    QCOMPARE(updated.count(), 1);

    // A new split angle repaints the split's thumbnail: facing +Z the kept
    // half is the lower one.
    edit(split->angleSpinBox, 180);
    QCOMPARE(updated.count(), 2);
    const QImage thumb = split->thumbnail().toImage();
    // Points at horizontal centre 155 on the 310-pixel canvas: row 280 lies in the lower half and
    // is opaque, row 30 in the upper half and is transparent.
    QCOMPARE(qAlpha(thumb.pixel(155, 280)), 255);
    QCOMPARE(qAlpha(thumb.pixel(155, 30)), 0);
}

void TestPrunerLayers::renderInterfaceOverRealCards()
{
    PrunerLayers layers;
    // Everything below goes through the AbstractPrunerLayers base pointer to check that the
    // render-side interface sees the same cards.
    AbstractPrunerLayers* view = &layers;
    QVERIFY(view->isEmpty());
    QVERIFY(!view->selectedLayer());

    PrunerLayer* box = layers.addLayer(record(PrunerLayerProperties::BOX, 1, 2, 3, 4));
    PrunerLayer* time = layers.addLayer(record(PrunerLayerProperties::TIME));
    PrunerLayerProperties poly = record(PrunerLayerProperties::POLYGON);
    poly.polygon = QPolygonF({{0, 0}, {4, 0}, {0, 4}, {0, 0}});
    PrunerLayer* polygon = layers.addLayer(poly);

    const QVector<AbstractPrunerLayer*> list = view->layerList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0), static_cast<AbstractPrunerLayer*>(box));
    QCOMPARE(list.at(1), static_cast<AbstractPrunerLayer*>(time));
    QCOMPARE(list.at(2), static_cast<AbstractPrunerLayer*>(polygon));
    QCOMPARE(list.at(0)->type(), PrunerLayerProperties::BOX);
    QCOMPARE(list.at(1)->type(), PrunerLayerProperties::TIME);
    QCOMPARE(list.at(2)->properties().polygon, poly.polygon);
    QVERIFY(!view->isEmpty());
    // The card added last, here the polygon, is the one selected.
    QCOMPARE(view->selectedLayer(), static_cast<AbstractPrunerLayer*>(polygon));
    QVERIFY(list.at(2)->isSelected());

    layers.selectLayer(0);
    QCOMPARE(view->selectedLayer(), static_cast<AbstractPrunerLayer*>(box));
    QVERIFY(!view->isInverted());
    layers.setInverted(true);
    QVERIFY(view->isInverted());

    // The map view's drag: the record is edited in place, then the controls
    // follow without an edit coming back.
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);
    AbstractPrunerLayer* selected = view->selectedLayer();
    // properties() hands back a writable record, so these assignments change the card's own values
    // in place.
    selected->properties().x1 = -6;
    selected->properties().x2 = 10;
    selected->updateControls();
    auto* boxCard = qobject_cast<PrunerLayerBox*>(box);
    QCOMPARE(boxCard->xSpinBox->spinBox->value(), -6.0);
    // Width is derived from the edited points: 10 - (-6) = 16.
    QCOMPARE(boxCard->widthSpinBox->spinBox->value(), 16.0);
    QCOMPARE(box->properties().x1, -6.0);
    // updateControls only pushes values into the controls, so the model hears nothing.
    QCOMPARE(updated.count(), 0);
}

void TestPrunerLayers::snapshotIsACopy()
{
    PrunerLayers layers;
    auto* box = qobject_cast<PrunerLayerBox*>(layers.addLayer(record(PrunerLayerProperties::BOX, 1, 2, 3, 4)));
    layers.addLayer(record(PrunerLayerProperties::CIRCLE, 5, 5, 8, 5));
    layers.setInverted(true);

    // The snapshot copies the inversion flag and every layer's record at this moment.
    const PrunerLayersSnapshot copy = layers.snapshot();
    QVERIFY(copy.inverted);
    QCOMPARE(copy.layers.size(), 2);
    QCOMPARE(copy.layers.at(0).type, PrunerLayerProperties::BOX);
    QCOMPARE(copy.layers.at(0).x2, 3.0);
    QCOMPARE(copy.layers.at(1).type, PrunerLayerProperties::CIRCLE);
    QCOMPARE(copy.layers.at(1).x2, 8.0);

    // Later edits, removals and the switch leave the copy as it was taken.
    edit(box->xSpinBox, 100);
    layers.setInverted(false);
    layers.clear();
    runDeferredDeletes();
    QVERIFY(copy.inverted);
    QCOMPARE(copy.layers.at(0).x1, 1.0);
    QCOMPARE(copy.layers.size(), 2);
}

void TestPrunerLayers::selectionLook_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("titleSheet");
    QTest::newRow("selected") << true << "#228bf6" << "color: #228bf6;";
    QTest::newRow("not selected") << false << "#2c323a" << "color: #5e6875;";
}

void TestPrunerLayers::selectionLook()
{
    QFETCH(bool, selected);
    QFETCH(QString, border);
    QFETCH(QString, titleSheet);
    // A polygon card is built alone, outside any model, so only the card's own look and signals
    // are in play.
    PrunerLayerPolygon card(QStringLiteral("POLYGON"), record(PrunerLayerProperties::POLYGON));
    // A new card is shown unselected.
    QVERIFY(!card.isSelected());
    QVERIFY(card.styleSheet().contains(QStringLiteral("#2c323a")));
    QCOMPARE(card.titleLabel->styleSheet(), QStringLiteral("color: #5e6875;"));

    QSignalSpy selectReq(&card, &PrunerLayer::layerSelectRequested);
    QSignalSpy updated(&card, &PrunerLayer::layerUpdated);
    // Starting from the opposite state and then setting the wanted state twice checks that a
    // repeated setSelected is harmless.
    card.setSelected(!selected);
    card.setSelected(selected);
    card.setSelected(selected);
    QCOMPARE(card.isSelected(), selected);
    QVERIFY(card.styleSheet().contains(border));
    // The selection colour must be on the top border line, not only somewhere in the sheet.
    QVERIFY(card.styleSheet().contains(QStringLiteral("border-top: 1px solid ") + border));
    QCOMPARE(card.titleLabel->styleSheet(), titleSheet);
    // Changing the look by code asks for nothing: no select request and no update.
    QCOMPARE(selectReq.count() + updated.count(), 0);
}

void TestPrunerLayers::anyButtonPressSelects_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestPrunerLayers::anyButtonPressSelects()
{
    QFETCH(int, button);
    PrunerLayerBox card(QStringLiteral("BOX"), record(PrunerLayerProperties::BOX));
    card.resize(300, 120);
    card.show();
    // The card must be shown and exposed before synthetic mouse events reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QSignalSpy selectReq(&card, &PrunerLayer::layerSelectRequested);
    // With no model around, a press only emits the request; the card does not select itself.
    QTest::mousePress(&card, Qt::MouseButton(button), Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(selectReq.count(), 1);
}

void TestPrunerLayers::deleteButtonRemovesTheCard()
{
    PrunerLayers layers;
    PrunerLayer* keep = layers.addLayer(record(PrunerLayerProperties::TIME));
    QPointer<PrunerLayer> card = layers.addLayer(record(PrunerLayerProperties::CIRCLE, 0, 0, 2, 0));
    // The surviving card is selected first, so the check after deletion shows the selection stays
    // with it.
    layers.selectLayer(0);
    card->resize(300, 120);
    card->show();
    QVERIFY(QTest::qWaitForWindowExposed(card.data()));
    QSignalSpy deleteReq(card.data(), &PrunerLayer::layerDeleteRequested);
    QSignalSpy selectReq(card.data(), &PrunerLayer::layerSelectRequested);
    QSignalSpy updated(&layers, &PrunerLayers::layersUpdated);

    // The answer is set up before the click because the confirmation dialog appears while the
    // click is still being handled; button1 accepts.
    vxltest::answerDialog<SmallDialog>(this, [](SmallDialog* d) { d->button1->click(); }); // "Yes"
    QTest::mouseClick(card->deleteButton, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(deleteReq.count(), 1);
    // Pressing the delete button must not also count as a select request on the card.
    QCOMPARE(selectReq.count(), 0);
    QVERIFY(!card->isSelected());
    QCOMPARE(updated.count(), 1);
    QCOMPARE(layers.layers(), QList<PrunerLayer*>{keep});
    QVERIFY(keep->isSelected());
    // Freed once the event loop runs, not inside the button's own handler.
    QVERIFY(!card.isNull());
    runDeferredDeletes();
    QVERIFY(card.isNull());
}

// The angle is a bearing clockwise from -Z: -Z gives 0, +X 90, +Z 180, -X 270. Distance does not
// matter, and coincident points show 90.
void TestPrunerLayers::splitShowsBearing_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dz");
    QTest::addColumn<double>("angle");
    QTest::newRow("+X") << 1.0 << 0.0 << 90.0;
    QTest::newRow("-Z") << 0.0 << -1.0 << 0.0;
    QTest::newRow("+Z") << 0.0 << 1.0 << 180.0;
    QTest::newRow("-X") << -1.0 << 0.0 << 270.0;
    QTest::newRow("coincident") << 0.0 << 0.0 << 90.0;
    QTest::newRow("+X+Z") << 3.0 << 3.0 << 135.0;
    QTest::newRow("-X-Z far") << -40.0 << -40.0 << 315.0;
}

void TestPrunerLayers::splitShowsBearing()
{
    QFETCH(double, dx);
    QFETCH(double, dz);
    QFETCH(double, angle);
    const double x1 = 12.5, z1 = -7.25;
    // p1 sits off the origin, with a fractional Z, so the controls must show p1 itself rather than
    // an offset.
    PrunerLayerSplit card(QStringLiteral("SPLIT"), record(PrunerLayerProperties::SPLIT, x1, z1, x1 + dx, z1 + dz));
    QCOMPARE(card.xSpinBox->spinBox->value(), x1);
    QCOMPARE(card.zSpinBox->spinBox->value(), z1);
    QCOMPARE(card.angleSpinBox->spinBox->value(), angle);

    // The map moves p2 and asks the card: the angle follows silently.
    QSignalSpy updated(&card, &PrunerLayer::layerUpdated);
    QSignalSpy thumb(&card, &PrunerLayer::updateThumbnailRequested);
    // p2 is moved to p1 plus (-dz, dx), turning the direction a quarter turn clockwise: +X at 90
    // becomes +Z at 180.
    card.properties().x2 = card.properties().x1 - dz;
    card.properties().y2 = card.properties().y1 + dx;
    card.updateControls();
    QCOMPARE(updated.count(), 0);
    // The silent update still asks once for a new thumbnail.
    QCOMPARE(thumb.count(), 1);
    // fmod wraps 270 + 90 to 0; coincident points stay at 90 because (0, 0) turned is still (0,
    // 0).
    const double turned = (dx == 0 && dz == 0) ? 90.0 : std::fmod(angle + 90.0, 360.0);
    QCOMPARE(card.angleSpinBox->spinBox->value(), turned);
}

void TestPrunerLayers::splitEdits()
{
    // p2 is one unit from p1 toward +X, so the bearing starts at 90.
    PrunerLayerSplit card(QStringLiteral("SPLIT"), record(PrunerLayerProperties::SPLIT, 2, 3, 3, 3));
    QSignalSpy updated(&card, &PrunerLayer::layerUpdated);
    QSignalSpy thumb(&card, &PrunerLayer::updateThumbnailRequested);
    QVector<QByteArray> order;
    connect(&card, &PrunerLayer::layerUpdated, [&] { order << "updated"; });
    connect(&card, &PrunerLayer::updateThumbnailRequested, [&] { order << "thumbnail"; });

    // A bearing of 180 faces +Z, so p2 is rebuilt one unit away at (2, 4), keeping the length; the
    // tolerance allows for trigonometric rounding.
    edit(card.angleSpinBox, 180);
    const PrunerLayerProperties& p = card.properties();
    QCOMPARE(p.x1, 2.0);
    QCOMPARE(p.y1, 3.0);
    QVERIFY(qAbs(p.x2 - 2.0) < 1e-9);
    QVERIFY(qAbs(p.y2 - 4.0) < 1e-9);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(thumb.count(), 1);
    // The model hears of the edit before the thumbnail repaint is asked for.
    QCOMPARE(order, (QVector<QByteArray>{"updated", "thumbnail"}));

    // Moving p1 drags p2 along: direction and length stay.
    card.properties().x2 = 2.0 + 3.0;
    card.properties().y2 = 3.0 + 4.0;
    card.updateControls();
    const double before = card.angleSpinBox->spinBox->value();
    // Each edit moves p1 and carries p2 by the same amount, so p2 ends at (-5, 14) and the bearing
    // is unchanged.
    edit(card.xSpinBox, -8);
    edit(card.zSpinBox, 10);
    QCOMPARE(p.x1, -8.0);
    QCOMPARE(p.y1, 10.0);
    QVERIFY(qAbs(p.x2 - (-8.0 + 3.0)) < 1e-6);
    QVERIFY(qAbs(p.y2 - (10.0 + 4.0)) < 1e-6);
    QCOMPARE(card.angleSpinBox->spinBox->value(), before);

    // Coincident points get no direction from the card.
    PrunerLayerSplit dot(QStringLiteral("SPLIT"), record(PrunerLayerProperties::SPLIT, 1, 1, 1, 1));
    edit(dot.angleSpinBox, 200);
    QCOMPARE(dot.properties().x2, 1.0);
    QCOMPARE(dot.properties().y2, 1.0);
}

void TestPrunerLayers::boxAndCircleMoveKeepingSize()
{
    // Box corners (1, 2) and (5, 10) give width 4 and height 8.
    PrunerLayerBox box(QStringLiteral("BOX"), record(PrunerLayerProperties::BOX, 1, 2, 5, 10));
    QCOMPARE(box.widthSpinBox->spinBox->value(), 4.0);
    QCOMPARE(box.heightSpinBox->spinBox->value(), 8.0);
    QSignalSpy boxUpdated(&box, &PrunerLayer::layerUpdated);
    // Moving p1 to (11, -3.5) carries p2 to (15, 4.5), keeping both sizes, one layerUpdated per
    // edit.
    edit(box.xSpinBox, 11);
    edit(box.zSpinBox, -3.5);
    QCOMPARE(boxUpdated.count(), 2);
    const PrunerLayerProperties& b = box.properties();
    QCOMPARE(b.x1, 11.0);
    QCOMPARE(b.y1, -3.5);
    QCOMPARE(b.x2, 15.0);
    QCOMPARE(b.y2, 4.5);
    // A width edit rebuilds x2 from x1: 11 + 1.25 = 12.25.
    edit(box.widthSpinBox, 1.25);
    QCOMPARE(b.x2, 12.25);

    // Rim (3, 4) from the centre gives a radius of 5.
    PrunerLayerCircle circle(QStringLiteral("CIRCLE"), record(PrunerLayerProperties::CIRCLE, 0, 0, 3, 4));
    QCOMPARE(circle.radiusSpinBox->spinBox->value(), 5.0);
    QSignalSpy circleUpdated(&circle, &PrunerLayer::layerUpdated);
    // Moving the centre to (10, -20) carries the rim to (13, -16).
    edit(circle.xSpinBox, 10);
    edit(circle.zSpinBox, -20);
    QCOMPARE(circleUpdated.count(), 2);
    const PrunerLayerProperties& c = circle.properties();
    QCOMPARE(c.x1, 10.0);
    QCOMPARE(c.y1, -20.0);
    QVERIFY(qAbs(c.x2 - 13.0) < 1e-9);
    QVERIFY(qAbs(c.y2 - -16.0) < 1e-9);
    // A new radius keeps the rim point's direction.
    edit(circle.radiusSpinBox, 10);
    QVERIFY(qAbs(c.x2 - 16.0) < 1e-9);
    QVERIFY(qAbs(c.y2 - -12.0) < 1e-9);
}

void TestPrunerLayers::circleRimOnCentreTakesDirectionZero()
{
    // The rim sits on the centre, so the radius is 0 and the offset gives no direction.
    PrunerLayerCircle circle(QStringLiteral("CIRCLE"), record(PrunerLayerProperties::CIRCLE, -4, 6, -4, 6));
    QCOMPARE(circle.radiusSpinBox->spinBox->value(), 0.0);
    // With no direction to keep, the new rim is placed along +X at (3.5, 6).
    edit(circle.radiusSpinBox, 7.5);
    QCOMPARE(circle.properties().x2, -4.0 + 7.5);
    QCOMPARE(circle.properties().y2, 6.0);
}

void TestPrunerLayers::invertedBoxShowsZeroUntilNextEdit()
{
    // x2 is left of x1, so the width shows 0, clamped at its minimum, while the record keeps x2 at
    // 2.
    PrunerLayerBox box(QStringLiteral("BOX"), record(PrunerLayerProperties::BOX, 5, 0, 2, 3));
    QCOMPARE(box.widthSpinBox->spinBox->value(), 0.0);
    QCOMPARE(box.properties().x2, 2.0);
    // Any size edit rebuilds p2 from p1 and the shown sizes: x2 = 5 + 0 = 5 and y2 = 0 + 4 = 4, so
    // the stored inversion is lost.
    edit(box.heightSpinBox, 4);
    QCOMPARE(box.properties().x2, 5.0);
    QCOMPARE(box.properties().y2, 4.0);
}

void TestPrunerLayers::updateControlsIsSilent_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("box") << int(PrunerLayerProperties::BOX);
    QTest::newRow("circle") << int(PrunerLayerProperties::CIRCLE);
    QTest::newRow("split") << int(PrunerLayerProperties::SPLIT);
    QTest::newRow("polygon") << int(PrunerLayerProperties::POLYGON);
    QTest::newRow("time") << int(PrunerLayerProperties::TIME);
}

void TestPrunerLayers::updateControlsIsSilent()
{
    QFETCH(int, type);
    PrunerLayers layers;
    PrunerLayer* card = layers.addLayer(record(PrunerLayerProperties::Type(type), 1, 1, 2, 2));
    QVERIFY(card);
    QSignalSpy cardUpdated(card, &PrunerLayer::layerUpdated);
    QSignalSpy modelUpdated(&layers, &PrunerLayers::layersUpdated);
    // Far outside every range: the controls clamp, the record keeps its values.
    card->properties().x1 = -5e9;
    card->properties().y1 = 4e9;
    card->properties().x2 = 3e9;
    card->properties().y2 = 1e10;
    card->updateControls();
    QCOMPARE(cardUpdated.count(), 0);
    QCOMPARE(modelUpdated.count(), 0);
    QCOMPARE(card->properties().x1, -5e9);
    QCOMPARE(card->properties().y2, 1e10);
    if (auto* box = qobject_cast<PrunerLayerBox*>(card)) {
        // The coordinate limits are the 32-bit integer range. X takes -5e9 down to the floor, Z
        // takes 4e9 up to the ceiling, and the width, 3e9 - (-5e9) = 8e9, is capped as well.
        QCOMPARE(box->xSpinBox->spinBox->value(), -2147483648.0);
        QCOMPARE(box->zSpinBox->spinBox->value(), 2147483647.0);
        QCOMPARE(box->widthSpinBox->spinBox->value(), 2147483647.0);
    } else if (auto* split = qobject_cast<PrunerLayerSplit*>(card)) {
        QCOMPARE(split->xSpinBox->spinBox->value(), -2147483648.0);
    } else if (auto* time = qobject_cast<PrunerLayerTime*>(card)) {
        // Never set from the record.
        QCOMPARE(time->modeSwitcher->currentIndex(), 2);
        QCOMPARE(time->timeSpinBox->spinBox->value(), 0);
    }
}

void TestPrunerLayers::controlRanges_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("control");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    // The 32-bit integer range, used for every coordinate and for the time threshold's top.
    const double lo = -2147483648.0, hi = 2147483647.0;
    // The control column is the position in the per-kind list that controlRanges builds: X, Z,
    // then the kind's size or angle control.
    QTest::newRow("box X") << 1 << 0 << lo << hi;
    QTest::newRow("box Z") << 1 << 1 << lo << hi;
    QTest::newRow("box W") << 1 << 2 << 0.0 << hi;
    QTest::newRow("box H") << 1 << 3 << 0.0 << hi;
    QTest::newRow("circle X") << 2 << 0 << lo << hi;
    QTest::newRow("circle Z") << 2 << 1 << lo << hi;
    QTest::newRow("circle Radius") << 2 << 2 << 0.0 << hi;
    QTest::newRow("split X") << 3 << 0 << lo << hi;
    QTest::newRow("split Z") << 3 << 1 << lo << hi;
    QTest::newRow("split Angle") << 3 << 2 << 0.0 << 360.0;
    QTest::newRow("time threshold") << 5 << 0 << 0.0 << hi;
}

void TestPrunerLayers::controlRanges()
{
    QFETCH(int, type);
    QFETCH(int, control);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    PrunerLayers layers;
    PrunerLayer* card = layers.addLayer(record(PrunerLayerProperties::Type(type)));
    QAbstractSpinBox* box = nullptr;
    double lo = 0, hi = 0;
    // The time threshold is not a CustomDoubleSpinBox, so it is read apart and skips the decimals
    // check.
    if (auto* time = qobject_cast<PrunerLayerTime*>(card)) {
        box = time->timeSpinBox->spinBox;
        lo = time->timeSpinBox->spinBox->minimum();
        hi = time->timeSpinBox->spinBox->maximum();
    } else {
        QList<CustomDoubleSpinBox*> controls;
        if (auto* b = qobject_cast<PrunerLayerBox*>(card))
            controls = {b->xSpinBox, b->zSpinBox, b->widthSpinBox, b->heightSpinBox};
        else if (auto* c = qobject_cast<PrunerLayerCircle*>(card))
            controls = {c->xSpinBox, c->zSpinBox, c->radiusSpinBox};
        else if (auto* s = qobject_cast<PrunerLayerSplit*>(card))
            controls = {s->xSpinBox, s->zSpinBox, s->angleSpinBox};
        // Guards against a row naming a control the kind does not have.
        QVERIFY(control < controls.size());
        box = controls.at(control)->spinBox;
        lo = controls.at(control)->spinBox->minimum();
        hi = controls.at(control)->spinBox->maximum();
        QCOMPARE(controls.at(control)->spinBox->decimals(), 2);
    }
    QVERIFY(box);
    QCOMPARE(lo, minimum);
    QCOMPARE(hi, maximum);
    // No kind shows step arrows on its controls.
    QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
}

void TestPrunerLayers::drawnValuesShowHundredths_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("circle radius") << 2 << 2 << "6.4";     // hypot(4, 5) = 6.4031242...
    QTest::newRow("circle X") << 2 << 0 << "0.33";         // 1/3
    QTest::newRow("box X") << 1 << 0 << "0.33";
    QTest::newRow("box height") << 1 << 3 << "5";
    QTest::newRow("split X") << 3 << 0 << "0.33";
    QTest::newRow("split angle") << 3 << 2 << "141.34"; // bearing of (4, 5): 141.3401917...
}

void TestPrunerLayers::drawnValuesShowHundredths()
{
    QFETCH(int, type);
    QFETCH(int, control);
    QFETCH(QString, text);
    // p1 is (1/3, 0) and p2 lies (4, 5) from it, so the shown text can be checked against values
    // that need rounding.
    const PrunerLayerProperties drawn = record(PrunerLayerProperties::Type(type), 1.0 / 3, 0, 1.0 / 3 + 4, 5);
    PrunerLayers layers;
    PrunerLayer* card = layers.addLayer(drawn);
    QList<CustomDoubleSpinBox*> controls;
    if (auto* b = qobject_cast<PrunerLayerBox*>(card))
        controls = {b->xSpinBox, b->zSpinBox, b->widthSpinBox, b->heightSpinBox};
    else if (auto* c = qobject_cast<PrunerLayerCircle*>(card))
        controls = {c->xSpinBox, c->zSpinBox, c->radiusSpinBox};
    else if (auto* sp = qobject_cast<PrunerLayerSplit*>(card))
        controls = {sp->xSpinBox, sp->zSpinBox, sp->angleSpinBox};
    QVERIFY(control < controls.size());
    // Shown to two decimals with trailing zeros dropped: 1/3 reads 0.33, height 5 reads 5, and
    // 6.40 reads 6.4.
    QCOMPARE(controls.at(control)->spinBox->text(), text);
    // Showing a value rounds nothing the layer holds.
    QCOMPARE(card->properties().x1, drawn.x1);
    QCOMPARE(card->properties().x2, drawn.x2);
    QCOMPARE(card->properties().y2, drawn.y2);
}

void TestPrunerLayers::timeCard()
{
    // The record carries x1 2 and a time of 123456, both of which a new time card might be
    // expected to keep.
    PrunerLayerProperties held = record(PrunerLayerProperties::TIME, 2, 9, 9, 9);
    held.time = 123456;
    PrunerLayers layers;
    auto* card = qobject_cast<PrunerLayerTime*>(layers.addLayer(held));
    QVERIFY(card);
    // A new card is "less than" 0, whatever the record held: it selects
    // nothing until the user sets a range.
    QCOMPARE(card->properties().x1, 2.0);
    QCOMPARE(card->properties().time, qint64(0));
    QCOMPARE(card->modeSwitcher->currentIndex(), 2);
    QCOMPARE(card->modeSwitcher->options().size(), 3);
    QVERIFY(sameImage(card->thumbnail(), IconStore::instance()->thumbTime));

    QSignalSpy updated(card, &PrunerLayer::layerUpdated);
    QSignalSpy modelUpdated(&layers, &PrunerLayers::layersUpdated);
    // Clicking the first option sets x1 to that option's index, 0, which reaches both the card and
    // the model once.
    QTest::mouseClick(card->modeSwitcher->options().at(0), Qt::LeftButton);
    QCOMPARE(card->modeSwitcher->currentIndex(), 0);
    QCOMPARE(card->properties().x1, 0.0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(modelUpdated.count(), 1);

    // Changing the index by code also updates x1 and emits.
    card->modeSwitcher->setCurrentIndex(1);
    QCOMPARE(card->properties().x1, 1.0);
    QCOMPARE(updated.count(), 2);

    // The threshold is stored in time and leaves the mode in x1 alone.
    card->timeSpinBox->spinBox->setValue(72000);
    QCOMPARE(card->properties().time, qint64(72000));
    QCOMPARE(card->properties().x1, 1.0);
    QCOMPARE(updated.count(), 3);

    // Inversion leaves the time picture alone.
    layers.setInverted(true);
    QVERIFY(sameImage(card->thumbnail(), IconStore::instance()->thumbTime));
}

void TestPrunerLayers::splitCanvasIsOpaque()
{
    // The stock split canvas, loaded straight from resources, must be 310 by 310.
    const QImage canvas = QImage(QStringLiteral(":/img/icons/pruner_thumbnails/SPLIT_DELETE.png"))
                              .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(canvas.size(), QSize(310, 310));
    // QFAIL stops at the first pixel that is not fully opaque and names its position.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) != 255)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is not opaque").arg(x).arg(y)));
}

void TestPrunerLayers::stockThumbnails_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<QString>("path");
    const QString dir = QStringLiteral(":/img/icons/pruner_thumbnails/");
    QTest::newRow("box") << 1 << false << dir + "BOX_DELETE.png";
    QTest::newRow("box inverted") << 1 << true << dir + "BOX_DELETE_INVERSE.png";
    QTest::newRow("circle") << 2 << false << dir + "CIRCLE_DELETE.png";
    QTest::newRow("circle inverted") << 2 << true << dir + "CIRCLE_DELETE_INVERSE.png";
    // The time picture is the same file whether or not the model is inverted.
    QTest::newRow("time") << 5 << false << dir + "TIME.png";
    QTest::newRow("time inverted") << 5 << true << dir + "TIME.png";
}

void TestPrunerLayers::stockThumbnails()
{
    QFETCH(int, type);
    QFETCH(bool, inverted);
    QFETCH(QString, path);
    PrunerLayers layers;
    // Inversion is set before the card exists, so the card's very first picture must already match
    // it.
    layers.setInverted(inverted);
    PrunerLayer* card = layers.addLayer(record(PrunerLayerProperties::Type(type), 0, 0, 2, 2));
    QVERIFY(sameImage(card->thumbnail(), QPixmap(path)));
    // The label shows it at its own 62 × 62.
    QCOMPARE(card->thumbnailLabel->size(), QSize(62, 62));
    QVERIFY(card->thumbnailLabel->hasScaledContents());
}

void TestPrunerLayers::polygonThumbnail_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::newRow("deleting inside") << false;
    QTest::newRow("inverted") << true;
}

void TestPrunerLayers::polygonThumbnail()
{
    QFETCH(bool, inverted);
    // A right triangle, stored closed; centred and scaled to 90 % it runs from
    // (15.5, 15.5) to (294.5, 15.5) and (15.5, 294.5).
    PrunerLayerProperties p = record(PrunerLayerProperties::POLYGON);
    // A closed right triangle spanning 10 by 10: 90 % of 310 is 279, leaving a margin of 15.5 on
    // each side.
    p.polygon = QPolygonF({{100, 40}, {110, 40}, {100, 50}, {100, 40}});
    PrunerLayers layers;
    layers.setInverted(inverted);
    PrunerLayer* card = layers.addLayer(p);
    const QImage img = card->thumbnail().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), QSize(310, 310));

    // (80, 80) lies inside the triangle, (2, 2) in the margin, and (250, 250) beyond the
    // hypotenuse, where x + y = 310. The deleted part is opaque and the kept part transparent.
    const int inside = qAlpha(img.pixel(80, 80));
    const int corner = qAlpha(img.pixel(2, 2));
    const int beyondHypotenuse = qAlpha(img.pixel(250, 250));
    QCOMPARE(inside, inverted ? 0 : 255);
    QCOMPARE(corner, inverted ? 255 : 0);
    QCOMPARE(beyondHypotenuse, inverted ? 255 : 0);
    // The red border on the top edge (y 15.5, pen 10 wide).
    QCOMPARE(QColor(img.pixel(150, 15)), QColor(QStringLiteral("#f10c0c")));
    QCOMPARE(QColor(img.pixel(15, 150)), QColor(QStringLiteral("#f10c0c")));
    QCOMPARE(card->thumbnail(), layers.layers().first()->thumbnail());
}

void TestPrunerLayers::splitThumbnail_data()
{
    QTest::addColumn<double>("dx");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("aheadAlpha");
    QTest::addColumn<int>("behindAlpha");
    QTest::addColumn<bool>("stroked");
    QTest::newRow("deleting ahead") << 2.0 << false << 255 << 0 << true;
    QTest::newRow("inverted") << 2.0 << true << 0 << 255 << true;
    // Coincident points select nothing: all of it is kept, or deleted when inverted.
    QTest::newRow("no direction") << 0.0 << false << 0 << 0 << false;
    QTest::newRow("no direction, inverted") << 0.0 << true << 255 << 255 << false;
}

void TestPrunerLayers::splitThumbnail()
{
    QFETCH(double, dx);
    QFETCH(bool, inverted);
    QFETCH(int, aheadAlpha);
    QFETCH(int, behindAlpha);
    QFETCH(bool, stroked);
    // Facing +X from far away: only the direction shows, through the centre.
    const QPixmap thumb = PrunerLayers::paintedThumbnail(
        record(PrunerLayerProperties::SPLIT, 5000, -300, 5000 + dx, -300), inverted);
    const QImage img = thumb.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(img.size(), QSize(310, 310));
    // The split runs vertically through the centre: the right half is ahead and the left half
    // behind.
    QCOMPARE(qAlpha(img.pixel(280, 155)), aheadAlpha);
    QCOMPARE(qAlpha(img.pixel(30, 155)), behindAlpha);
    // Corners far up and down on each side must match their half, so the line spans the whole
    // height.
    QCOMPARE(qAlpha(img.pixel(280, 10)), aheadAlpha);
    QCOMPARE(qAlpha(img.pixel(30, 300)), behindAlpha);
    const QColor red(QStringLiteral("#f10c0c"));
    // The red stroke lies on the centre column, above and below the middle, only when there is a
    // direction.
    QCOMPARE(QColor(img.pixel(155, 60)) == red, stroked);
    QCOMPARE(QColor(img.pixel(155, 250)) == red, stroked);

    // Only split records get a painted picture; a box record gives a null pixmap.
    QVERIFY(PrunerLayers::paintedThumbnail(record(PrunerLayerProperties::BOX), inverted).isNull());
}

} // namespace tst_prunerlayers

VXL_TEST_MAIN(tst_prunerlayers::TestPrunerLayers)
#include "tst_prunerlayers.moc"
