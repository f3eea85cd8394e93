#include "testsupport.h"
#include "widgets/custombutton.h"
#include "widgets/framehittest.h"
#include "widgets/framelessdialog.h"
#include "widgets/framelessmainwindow.h"
#include "widgets/uiscale.h"

#include <QLineEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWindow>

// The sizing cursors a frameless window shows over its resize bands. The
// pointer is moved through the window system's path (QTest on the QWindow),
// so hover delivery, child widgets and their own cursors all take part.

namespace {

// A dialog whose form fills the window: every band lies over a child widget,
// as in the program's own dialogs.
class CursorDialog : public FramelessDialog
{
public:
    CursorDialog(const QString& title, bool resizable) : FramelessDialog(nullptr, false)
    {
        auto* main = new QWidget(this);
        main->setObjectName(QStringLiteral("mainWidget"));
        auto* layout = new QVBoxLayout(main);
        layout->setContentsMargins(0, 0, 0, 0);
        // A text field against the left edge, below the middle.
        auto* row = new QHBoxLayout;
        field = new QLineEdit(main);
        row->addWidget(field);
        row->addStretch(1);
        layout->addStretch(2);
        layout->addLayout(row);
        layout->addStretch(1);
        initTitleBar(title, QString(), resizable);
        setGeometry(100, 100, 400, 300);
    }
    QLineEdit* field = nullptr;
};

void hover(QWidget* window, const QPoint& at)
{
    QTest::mouseMove(window->windowHandle(), at);
}

// The cursor the user sees at a point: that of the innermost widget there
// (QWidget::cursor() falls back to the parent's when none is set).
Qt::CursorShape seenAt(QWidget* window, const QPoint& at)
{
    QWidget* under = window->childAt(at);
    return (under ? under : window)->cursor().shape();
}

} // namespace

class TestFrameCursors : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    void zoneCursor_data()
    {
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("shape");
        QTest::newRow("left") << int(FrameLeft) << int(Qt::SizeHorCursor);
        QTest::newRow("right") << int(FrameRight) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << int(FrameTop) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << int(FrameBottom) << int(Qt::SizeVerCursor);
        QTest::newRow("top-left") << int(FrameTopLeft) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right") << int(FrameBottomRight) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << int(FrameTopRight) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left") << int(FrameBottomLeft) << int(Qt::SizeBDiagCursor);
        QTest::newRow("caption") << int(FrameCaption) << int(Qt::ArrowCursor);
        QTest::newRow("none") << int(FrameNone) << int(Qt::ArrowCursor);
    }
    void zoneCursor()
    {
        QFETCH(int, zone);
        QFETCH(int, shape);
        QCOMPARE(int(frameZoneCursor(FrameZone(zone))), shape);
    }

    // Points in window coordinates of a 400 × 300 dialog at scale 1 (bands 4 px).
    void bandsShowTheirCursor_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("shape");
        QTest::newRow("left band, over the form") << QPoint(1, 60) << int(Qt::SizeHorCursor);
        QTest::newRow("right band, last pixel") << QPoint(399, 150) << int(Qt::SizeHorCursor);
        QTest::newRow("top band, over the title") << QPoint(200, 0) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom band") << QPoint(200, 297) << int(Qt::SizeVerCursor);
        QTest::newRow("top-left corner") << QPoint(3, 3) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right corner") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-left corner") << QPoint(0, 299) << int(Qt::SizeBDiagCursor);
    }
    void bandsShowTheirCursor()
    {
        QFETCH(QPoint, at);
        QFETCH(int, shape);
        CursorDialog d(QStringLiteral("Sizing"), true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        hover(&d, QPoint(200, 150));
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);

        hover(&d, at);
        QCOMPARE(int(d.cursor().shape()), shape);
        QCOMPARE(int(seenAt(&d, at)), shape);

        // One pixel inside the band the window has its own cursor back.
        hover(&d, QPoint(200, 150));
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(int(seenAt(&d, QPoint(200, 150))), int(Qt::ArrowCursor));
    }

    void leavingABandRestoresTheCursor()
    {
        CursorDialog d(QStringLiteral("Sizing"), true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        // Just past the band, into the caption: no sizing cursor.
        hover(&d, QPoint(3, 20));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        hover(&d, QPoint(4, 20));
        QCOMPARE(d.hitTest(d.mapToGlobal(QPoint(4, 20))), FrameCaption);
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);

        // A cursor the window set itself comes back unchanged.
        d.setCursor(Qt::CrossCursor);
        hover(&d, QPoint(399, 299));
        QCOMPARE(d.cursor().shape(), Qt::SizeFDiagCursor);
        hover(&d, QPoint(398, 150)); // corner to edge: the shape follows
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        hover(&d, QPoint(200, 150));
        QCOMPARE(d.cursor().shape(), Qt::CrossCursor);
        

        // Leaving the window from a band restores it as well.
        hover(&d, QPoint(1, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&d, &leave);
        QCOMPARE(d.cursor().shape(), Qt::CrossCursor);
    }

    // The bands lie over the window's children, as a native frame's would:
    // the close button's outer pixels and the text field's left edge show the
    // sizing cursor and a drag there resizes; one pixel inside, each child
    // has its own cursor and its own press again.
    void bandsLieOverChildren()
    {
        CursorDialog d(QStringLiteral("Sizing"), true);
        d.setGeometry(100, 100, 400, 300);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWindow* handle = d.windowHandle();
        const QPoint corner(398, 1);
        const QPoint insideButton(398 - 4, 5);
        QCOMPARE(d.childAt(insideButton), static_cast<QWidget*>(d.controls.closeButton));
        hover(&d, corner);
        QCOMPARE(d.cursor().shape(), Qt::SizeBDiagCursor);
        QCOMPARE(seenAt(&d, corner), Qt::SizeBDiagCursor);
        QCOMPARE(seenAt(&d, insideButton), Qt::PointingHandCursor);

        // A drag from the corner over the button resizes and closes nothing.
        QTest::mousePress(handle, Qt::LeftButton, {}, corner);
        QTest::mouseMove(handle, corner + QPoint(30, -20));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, corner + QPoint(30, 0));
        QCOMPARE(d.geometry(), QRect(100, 80, 430, 320));
        QVERIFY(d.isVisible());

        // The field along the left band: sizing in the band, its own inside.
        const QPoint field = d.field->mapTo(&d, QPoint(1, d.field->height() / 2));
        const QPoint inField = d.field->mapTo(&d, QPoint(5, d.field->height() / 2));
        hover(&d, field);
        QCOMPARE(d.hitTest(d.mapToGlobal(field)), FrameLeft);
        QCOMPARE(seenAt(&d, field), Qt::SizeHorCursor);
        QCOMPARE(seenAt(&d, inField), Qt::IBeamCursor);
        d.field->clearFocus();
        QTest::mousePress(handle, Qt::LeftButton, {}, field);
        QTest::mouseMove(handle, field + QPoint(-25, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, field);
        QCOMPARE(d.geometry(), QRect(75, 80, 455, 320));
        QVERIFY(!d.field->hasFocus());

        // A child added after the frame was built lies below the bands too.
        auto* late = new QLineEdit(&d);
        late->setGeometry(0, 100, 200, 30);
        late->show();
        QCOMPARE(seenAt(&d, QPoint(1, 110)), Qt::SizeHorCursor);
        QCOMPARE(seenAt(&d, QPoint(10, 110)), Qt::IBeamCursor);

        // Still a click inside the button closes the window.
        QTest::mouseClick(d.controls.closeButton, Qt::LeftButton);
        QTRY_VERIFY(!d.isVisible());
    }

    // Maximised, no band is offered: the edges belong to the children again.
    void noBandsWhileMaximised()
    {
        CursorDialog d(QStringLiteral("Sizing"), true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.controls.windowMax_clicked();
        QVERIFY(d.windowState() & Qt::WindowMaximized);
        const QPoint corner(d.width() - 2, 1);
        QCOMPARE(d.childAt(corner), static_cast<QWidget*>(d.controls.closeButton));
        const QPoint field = d.field->mapTo(&d, QPoint(1, d.field->height() / 2));
        QCOMPARE(d.childAt(field), static_cast<QWidget*>(d.field));
    }

    void noCursorWhereNoResize()
    {
        // A fixed dialog: its bands do not resize, so nothing changes.
        CursorDialog fixed(QStringLiteral("Fixed"), false);
        fixed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixed));
        for (const QPoint& at : {QPoint(1, 150), QPoint(0, 0), QPoint(399, 299), QPoint(200, 299)}) {
            hover(&fixed, at);
            QVERIFY2(fixed.cursor().shape() == Qt::ArrowCursor, qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }

        // A fixed width: only the vertical sizing, also at the corners.
        CursorDialog tall(QStringLiteral("Tall"), true);
        tall.setFixedWidth(400);
        tall.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tall));
        hover(&tall, QPoint(1, 150));
        QCOMPARE(tall.cursor().shape(), Qt::ArrowCursor);
        hover(&tall, QPoint(1, 1));
        QCOMPARE(tall.cursor().shape(), Qt::SizeVerCursor);
        hover(&tall, QPoint(399, 298));
        QCOMPARE(tall.cursor().shape(), Qt::SizeVerCursor);
    }

    void scaledBandsAreWider()
    {
        setUiScaleFactors(1.5f, 1.0f); // bands trunc(4 × 1.5) = 6 px
        CursorDialog d(QStringLiteral("Scaled"), true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        hover(&d, QPoint(5, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        hover(&d, QPoint(6, 150));
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
    }

    void dragKeepsTheBandCursor()
    {
        CursorDialog d(QStringLiteral("Sizing"), true);
        d.setMaximumWidth(450);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QWindow* handle = d.windowHandle();
        hover(&d, QPoint(398, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(398, 150));
        // The window stops at its maximum width; the pointer runs on past the band.
        QTest::mouseMove(handle, QPoint(520, 150));
        QCOMPARE(d.width(), 450);
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(handle, QPoint(300, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        QCOMPARE(d.width(), 400 + 300 - 398);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(301, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);

        // A press in a band shows its cursor even without a hover before it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&d, &leave);
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(301, 150));
        QCOMPARE(d.cursor().shape(), Qt::SizeHorCursor);
        // Released away from every band: the cursor is the window's again.
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 150));
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
    }

    void maximisedMainWindowShowsNoSizing()
    {
        FramelessMainWindow w;
        auto* central = new QWidget;
        auto* main = new QWidget(central);
        main->setObjectName(QStringLiteral("mainWidget"));
        w.setCentralWidget(central);
        w.initTitleBar(QStringLiteral("Voxelry"), QString());
        w.setGeometry(50, 50, 800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        hover(&w, QPoint(1, 300));
        QCOMPARE(w.cursor().shape(), Qt::SizeHorCursor);
        hover(&w, QPoint(799, 0));
        QCOMPARE(w.cursor().shape(), Qt::SizeBDiagCursor);
        w.maximizeWindow();
        QTRY_VERIFY(w.geometry() != QRect(50, 50, 800, 600));
        hover(&w, QPoint(1, 300));
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    }
};

VXL_TEST_MAIN(TestFrameCursors)
#include "tst_framecursors.moc"
