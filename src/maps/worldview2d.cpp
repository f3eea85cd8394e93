#include "maps/worldview2d.h"

#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "maps/sceneview2d.h"
#include "maps/sceneviewruler.h"
#include "render/worldrenderer2d.h"
#include "widgets/notificationwidget.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/dualslider.h"
#include "widgets/iconstore.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The game's worlds end 30,000,000 blocks (1,875,000 chunks) from the
// origin in every direction: Locate takes no number beyond.
constexpr int kWorldEdge = 30000000;

constexpr int kSlicerDelayMs = 1000;

void addShadow(QWidget* w, double blur, int alpha, double dx, double dy)
{
    auto* shadow = new QGraphicsDropShadowEffect(w);
    shadow->setBlurRadius(blur * uiScale());
    shadow->setColor(QColor(0, 0, 0, alpha));
    shadow->setOffset(dx * uiScale(), dy * uiScale());
    w->setGraphicsEffect(shadow);
}

void addPanelShadow(QWidget* w)
{
    addShadow(w, 30, 140, 2, 4);
}

// floor(v) held to the int range.
qint32 blockOf(double v)
{
    return qint32(std::clamp(std::floor(v), double(INT_MIN), double(INT_MAX)));
}

QString slicerToggleSheet(bool checked)
{
    if (checked)
        return QStringLiteral("CustomButton{background-color: #16181e; border: ") + scaledCss(1)
               + QStringLiteral("px solid #2c323a; border-top-left-radius: ") + scaledCss(5)
               + QStringLiteral("px; border-top-right-radius: ") + scaledCss(5)
               + QStringLiteral("px;} CustomButton[checked=\"true\"]{background-color: #16181e; border-bottom: "
                                "none;} CustomButton:hover{border-color: #333942;} ");
    return QStringLiteral("CustomButton{background-color: #232830; border: ") + scaledCss(1)
           + QStringLiteral("px solid #2c323a; border-radius: ") + scaledCss(5)
           + QStringLiteral("px;} CustomButton[checked=\"true\"]{background-color: #16181e; border-bottom: none;} "
                            "CustomButton:hover{background-color: #2b303b; border-color: #333942;}");
}

CustomSpinBox* slicerSpinBox()
{
    auto* box = new CustomSpinBox(QStringLiteral("Y"), 0, -2032, 2031, Qt::AlignRight);
    // A bound is taken (and held against the other) once it is typed in
    // full: taken per keystroke, the "1" of "100" would be corrected up to
    // a lower bound of 60 and the rest typed after it.
    box->spinBox->setKeyboardTracking(false);
    box->setFixedHeight(scaledPixels(28));
    box->setFixedWidth(scaledPixels(76));
    return box;
}

} // namespace

WorldView2D::WorldView2D(WorldAccess* world, SceneView2D* view)
    : QWidget(nullptr), sceneView(view), m_world(world)
{
    setAttribute(Qt::WA_StyledBackground);

    layout = new QGridLayout();
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    setLayout(layout);
    setStyleSheet(QStringLiteral("WorldView2D{background-color: #232830;}"));

    sceneView->setBackgroundColor(QColor(QStringLiteral("#1d2128")));
    layout->addWidget(sceneView, 1, 1);
    m_horizontalRuler = new SceneViewRuler(true);
    m_verticalRuler = new SceneViewRuler(false);
    layout->addWidget(m_horizontalRuler, 0, 1);
    layout->addWidget(m_verticalRuler, 1, 0);

    connect(sceneView, &SceneView2D::viewUpdated, m_horizontalRuler, &SceneViewRuler::setParams);
    connect(sceneView, &SceneView2D::viewUpdated, m_verticalRuler, &SceneViewRuler::setParams);
    connect(sceneView, &SceneView2D::hoverUpdated, m_horizontalRuler, &SceneViewRuler::setHover);
    connect(sceneView, &SceneView2D::hoverUpdated, m_verticalRuler, &SceneViewRuler::setHover);
    connect(sceneView, &SceneView2D::sceneRefactored, this, &WorldView2D::renderTerrainItem);

    renderer = new WorldRenderer2D(world);
    connect(renderer, &WorldRenderer2D::chunkRendered, sceneView, &SceneView2D::updateTerrainPixmap,
            Qt::QueuedConnection);
    connect(renderer, &WorldRenderer2D::renderingFinishedSuccessfully, sceneView,
            &SceneView2D::clearBackgroundTerrainItem);

    buildHoverBox();
    connect(sceneView, &SceneView2D::hoverUpdated, this, &WorldView2D::updateHoverWidget);

    auto* overlay = new QGridLayout();
    overlay->setSpacing(20);
    overlay->setContentsMargins(20, 20, 20, 20);
    overlay->setColumnStretch(1, 1);
    overlay->setRowStretch(2, 1);
    layout->addLayout(overlay, 1, 1);
    m_overlay = overlay;

    // The switcher is placed by hand (placeDimensionSwitcher), outside the
    // grid, so that it never widens the map's minimum.
    buildDimensionSwitcher();
    dimensionSwitcher->setParent(this);
    buildLookupPanel(overlay);
    buildSlicerPanel(overlay);
    lookupWidget->installEventFilter(this);
    slicerWidget->installEventFilter(this);
    // Banners show below the coordinate lookup and the dimension switch,
    // and left of the slicer (a column that grows down the right edge).
    NotificationWidget::keepBannersOff(lookupWidget);
    NotificationWidget::keepBannersOff(dimensionSwitcher);
    NotificationWidget::keepBannersOff(slicerWidget, Qt::AlignRight);
    slicerTimer.setSingleShot(true);
}

WorldView2D::~WorldView2D()
{
    renderer->abortAndWait();
    delete renderer;
    renderer = nullptr;
}

void WorldView2D::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDimensionSwitcher();
    keepHintClearOfSlicer();
}

void WorldView2D::keepHintClearOfSlicer()
{
    const QRect map = sceneView->geometry();
    const QRect slicer = slicerWidget->geometry();
    sceneView->setTexturesHintRightInset(map.right() - slicer.left() + 1 + m_overlay->horizontalSpacing());
}

bool WorldView2D::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == lookupWidget || watched == slicerWidget)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeDimensionSwitcher();
        keepHintClearOfSlicer();
    }
    return QWidget::eventFilter(watched, event);
}

void WorldView2D::placeDimensionSwitcher()
{
    const QMargins margins = m_overlay->contentsMargins();
    const int spacing = m_overlay->horizontalSpacing();
    // Too narrow for the lookup panel and the slicer side by side: the
    // slicer moves down a row, at the right.
    const int room = width() - m_verticalRuler->minimumWidth();
    const bool compact =
        margins.left() + lookupWidget->width() + spacing + slicerWidget->width() + margins.right() > room;
    if (compact != m_compact) {
        m_compact = compact;
        m_overlay->removeWidget(slicerWidget);
        if (compact)
            m_overlay->addWidget(slicerWidget, 1, 0, 2, 4, Qt::AlignTop | Qt::AlignRight);
        else
            m_overlay->addWidget(slicerWidget, 0, 3, 3, 1, Qt::AlignTop);
        m_overlay->activate();
    }

    const QSize size = dimensionSwitcher->sizeHint().expandedTo(dimensionSwitcher->minimumSize());
    const QRect lookup = lookupWidget->geometry();
    const QRect slicer = slicerWidget->geometry();
    QPoint at(slicer.left() - spacing - size.width(), lookup.top());
    if (compact || at.x() < lookup.right() + 1 + spacing)
        at = QPoint(lookup.left(), lookup.bottom() + 1 + m_overlay->verticalSpacing());
    dimensionSwitcher->setGeometry(QRect(at, QSize(size.width(), dimensionSwitcher->height())));
    dimensionSwitcher->raise();
}

void WorldView2D::buildHoverBox()
{
    // Hidden until the pointer is over the map, so that no empty box shows
    // at the map's corner before it has a text.
    hoverInfo = new QWidget(sceneView);
    hoverInfo->hide();
    hoverInfo->setObjectName(QStringLiteral("hoverInfo"));
    hoverInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    hoverInfo->setContentsMargins(0, 0, 0, 0);
    hoverInfo->setStyleSheet(QStringLiteral("QWidget{background: #232830; color: white; } #hoverInfo{border: ")
                             + scaledCss(1) + QStringLiteral("px solid #2c323a; border-radius: ") + scaledCss(5)
                             + QStringLiteral("px;}"));
    auto* box = new QVBoxLayout(hoverInfo);
    box->setSpacing(5);
    box->setContentsMargins(8, 6, 8, 6);
    hoverChunkLabel = new QLabel();
    hoverBlockLabel = new QLabel();
    hoverChunkLabel->setFont(scaledFont(QStringLiteral("Lato"), 10));
    hoverBlockLabel->setFont(scaledFont(QStringLiteral("Lato"), 10));
    box->addWidget(hoverChunkLabel);
    box->addWidget(hoverBlockLabel);
    hoverInfo->adjustSize();
    addShadow(hoverInfo, 20, 110, 1, 3);
}

void WorldView2D::buildDimensionSwitcher()
{
    dimensionSwitcher = new NamedSwitcher();
    dimensionSwitcher->setFixedHeight(scaledPixels(48));
    dimensionSwitcher->setStyleSheet(
        QStringLiteral("NamedSwitcher{background-color: #1d2128; border: ") + scaledCss(1)
        + QStringLiteral("px solid #2c323a; border-radius: ") + scaledCss(5)
        + QStringLiteral("px;}CustomButton{background-color: #2d333e; padding: ") + scaledCss(8) + QStringLiteral("px ")
        + scaledCss(6) + QStringLiteral("px; border-radius: ") + scaledCss(5) + QStringLiteral("px; height:") + scaledCss(48)
        + QStringLiteral("px;}NamedSwitcher>CustomButton{border: ") + scaledCss(1)
        + QStringLiteral("px solid #228bf6; border-width: 1px;}"));
    BlockIconRenderer* icons = BlockDatabase::instance()->iconGenerator;
    struct Dimension
    {
        const char* block;
        const char* name;
        QRgb top;
        QRgb body;
    };
    // Without the game's textures (offline, or before the first download)
    // each button shows a plain tile of the dimension's ground instead.
    const Dimension dimensions[] = {{"minecraft:grass_block", "Overworld", 0xff5d9a3a, 0xff86603e},
                                    {"minecraft:netherrack", "Nether", 0xff8a3434, 0xff6e2727},
                                    {"minecraft:end_stone", "The End", 0xffe3e4a8, 0xffcfd096}};
    for (const Dimension& d : dimensions) {
        QPixmap icon;
        if (icons && icons->available())
            icon = icons->renderIcon(0, QStringLiteral("blocks"), QString::fromLatin1(d.block), QString(), 255);
        if (!icon.isNull()) {
            icon = icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        } else {
            icon = QPixmap(32, 32);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.fillRect(QRect(4, 4, 24, 24), QColor(d.body));
            painter.fillRect(QRect(4, 4, 24, 7), QColor(d.top));
        }
        dimensionSwitcher->addIconOption(QSize(32, 32), icon, QPixmap());
        dimensionSwitcher->options().constLast()->setToolTip(QLatin1String(d.name));
        dimensionSwitcher->options().constLast()->setAccessibleName(QLatin1String(d.name));
    }
    addPanelShadow(dimensionSwitcher);
    connect(dimensionSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &WorldView2D::dimensionSwitcher_indexChanged);
}

void WorldView2D::buildLookupPanel(QGridLayout* overlay)
{
    const IconStore* store = IconStore::instance();
    lookupWidget = new QWidget();
    lookupWidget->setObjectName(QStringLiteral("lookupWidget"));
    lookupWidget->setContentsMargins(0, 0, 0, 0);
    lookupWidget->setStyleSheet(QStringLiteral("#lookupWidget{background-color: #1d2128; border: ") + scaledCss(1)
                                + QStringLiteral("px solid #2c323a; border-radius: ") + scaledCss(5)
                                + QStringLiteral("px;}"));
    lookupWidget->setFixedHeight(scaledPixels(48));
    auto* row = new QHBoxLayout(lookupWidget);
    row->setSpacing(8);
    row->setContentsMargins(10, 10, 10, 10);

    lookupCoordButton = new CustomButton();
    lookupCoordButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #16181e; border: ") + scaledCss(1)
                                     + QStringLiteral("px solid #2c323a; padding: ") + scaledCss(5)
                                     + QStringLiteral("px; border-radius: ") + scaledCss(4) + QStringLiteral("px;}"));
    lookupCoordButton->setText(QStringLiteral("Block"));
    setScaledFontSize(lookupCoordButton, 10);
    lookupCoordButton->setContentAlignment(Qt::AlignLeft);
    lookupCoordButton->setSpacing(scaledPixels(10));
    lookupCoordButton->setTextColor(QColor(QStringLiteral("#ffffff")));
    lookupCoordButton->setFixedSize(scaledPixels(81), scaledPixels(28));
    lookupCoordButton->setIconSize(QSize(28, 18));
    lookupCoordButton->setPixmap(store->lookupBlockHover.scaled(scaledPixels(18), scaledPixels(18)));
    auto* badgeRow = new QHBoxLayout(lookupCoordButton);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(0);
    lookupCoordIcon = new CustomButton();
    lookupCoordIcon->setStyleSheet(QStringLiteral("CustomButton{background-color: #2b303b; border-radius: ")
                                   + scaledCss(4) + QStringLiteral("px;}"));
    lookupCoordIcon->setFixedSize(scaledPixels(28), scaledPixels(28));
    lookupCoordIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    lookupCoordIcon->setPixmap(store->lookupBlockHover.scaled(scaledPixels(18), scaledPixels(18)));
    lookupCoordIcon->setIconSize(QSize(18, 18));
    badgeRow->addWidget(lookupCoordIcon);
    badgeRow->addStretch(1);
    connect(lookupCoordButton, &CustomButton::clicked, this, &WorldView2D::lookupCoordButton_clicked);

    lookupXSpinBox = new CustomSpinBox(QStringLiteral("X"), 0, -kWorldEdge, kWorldEdge, Qt::AlignRight);
    lookupZSpinBox = new CustomSpinBox(QStringLiteral("Z"), 0, -kWorldEdge, kWorldEdge, Qt::AlignRight);
    for (CustomSpinBox* box : {lookupXSpinBox, lookupZSpinBox}) {
        box->setFixedHeight(scaledPixels(28));
        box->setFixedWidth(scaledPixels(90));
        // Wide enough for the longest number it holds ("-30,000,000").
        box->fitWidestValue();
    }

    locateButton = new CustomButton();
    locateButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #232830; border: ") + scaledCss(1)
                                + QStringLiteral("px solid #2c323a; border-radius: ") + scaledCss(4)
                                + QStringLiteral("px;} CustomButton:hover{background-color: #2b303b; "
                                                 "border-color: #333942;}"));
    locateButton->setText(QStringLiteral("Locate"));
    locateButton->setSpacing(scaledPixels(8));
    setScaledFontSize(locateButton, 10);
    locateButton->setTextColor(QColor(QStringLiteral("#bfbfbf")));
    // A square with its arrow only, named by its tool tip: the fields beside
    // it take the room their longest numbers need within the panel's width,
    // which the map keeps at the smallest window.
    locateButton->setTextVisible(false);
    locateButton->setToolTip(QStringLiteral("Locate"));
    locateButton->setAccessibleName(QStringLiteral("Locate"));
    locateButton->setFixedSize(scaledPixels(28), scaledPixels(28));
    locateButton->setIconSize(QSize(16, 16));
    locateButton->setPixmap(store->goTo);
    locateButton->setHoverPixmap(store->goToHover);
    connect(locateButton, &CustomButton::clicked, this, &WorldView2D::lookup);

    row->addWidget(lookupCoordButton);
    row->addWidget(lookupXSpinBox);
    row->addWidget(lookupZSpinBox);
    row->addWidget(locateButton);
    lookupWidget->setFixedWidth(row->minimumSize().width());
    addPanelShadow(lookupWidget);
    overlay->addWidget(lookupWidget, 0, 0, Qt::AlignTop);
}

void WorldView2D::buildSlicerPanel(QGridLayout* overlay)
{
    const IconStore* store = IconStore::instance();
    slicerWidget = new QWidget();
    slicerWidget->setObjectName(QStringLiteral("slicerWidget"));
    slicerWidget->setStyleSheet(QStringLiteral("#slicerWidget{background-color: transparent; border-radius: ")
                                + scaledCss(5) + QStringLiteral("px;}"));
    slicerWidget->setContentsMargins(0, 0, 0, 0);
    slicerWidget->setFixedWidth(scaledPixels(96));
    // The open slicer (its slider is a pixel per block of height) is taller
    // than a short map: it is cut at the map's foot rather than raising the
    // page's minimum, which would make the window grow. Its cell reaches
    // down through the overlay's stretching row to that foot.
    slicerWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(slicerWidget);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    addPanelShadow(slicerWidget);

    slicerToggleButton = new CustomButton();
    slicerToggleButton->setStyleSheet(slicerToggleSheet(false));
    slicerToggleButton->setText(QStringLiteral("Slicer"));
    slicerToggleButton->setSpacing(scaledPixels(8));
    setScaledFontSize(slicerToggleButton, 10);
    slicerToggleButton->setTextColor(QColor(QStringLiteral("#bfbfbf")));
    slicerToggleButton->setFixedSize(scaledPixels(96), scaledPixels(48));
    slicerToggleButton->setIconSize(QSize(28, 23));
    slicerToggleButton->setPixmap(store->slicer);
    slicerToggleButton->setHoverPixmap(store->slicerHover);
    slicerToggleButton->setCheckable(true);
    slicerToggleButton->setChecked(false);
    slicerToggleButton->setProperty("checked", QStringLiteral("false"));
    slicerToggleButton->style()->unpolish(slicerToggleButton);
    slicerToggleButton->style()->polish(slicerToggleButton);
    column->addWidget(slicerToggleButton, 0, Qt::AlignTop);
    connect(slicerToggleButton, &CustomButton::clicked, this, &WorldView2D::slicerToggleButton_clicked);

    slicerControlsWidget = new QWidget();
    slicerControlsWidget->setObjectName(QStringLiteral("slicerControlsWidget"));
    slicerControlsWidget->setStyleSheet(
        QStringLiteral("#slicerControlsWidget{background-color: #1d2128; border: ") + scaledCss(1)
        + QStringLiteral("px solid #2c323a; border-bottom-left-radius: ") + scaledCss(5)
        + QStringLiteral("px; border-bottom-right-radius: ") + scaledCss(5) + QStringLiteral("px;}"));
    slicerControlsWidget->setContentsMargins(0, 0, 0, 0);
    slicerControlsWidget->setFixedWidth(scaledPixels(96));
    slicerControlsWidget->hide();
    auto* controls = new QVBoxLayout(slicerControlsWidget);
    controls->setSpacing(10);
    controls->setContentsMargins(10, 10, 10, 10);
    column->addWidget(slicerControlsWidget, 1);

    slicerMaxSpinBox = slicerSpinBox();
    slicerMaxSpinBox->spinBox->setValue(320);
    slicerSlider = new DualSlider();
    slicerSlider->setMinimum(-64);
    slicerSlider->setMaximum(320);
    for (int tick : {-64, 0, 64, 128, 256, 320})
        slicerSlider->addTick(tick);
    slicerSlider->setCurrentMin(-64);
    slicerSlider->setCurrentMax(320);
    slicerMinSpinBox = slicerSpinBox();
    slicerMinSpinBox->spinBox->setValue(-64);
    controls->addWidget(slicerMaxSpinBox);
    controls->addWidget(slicerSlider);
    controls->addWidget(slicerMinSpinBox);

    connect(slicerSlider, &DualSlider::currentMaxChanged, slicerMaxSpinBox->spinBox, &QSpinBox::setValue);
    connect(slicerSlider, &DualSlider::currentMinChanged, slicerMinSpinBox->spinBox, &QSpinBox::setValue);
    connect(slicerMaxSpinBox->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &WorldView2D::slicerMaxChanged);
    connect(slicerMinSpinBox->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &WorldView2D::slicerMinChanged);
    connect(slicerMaxSpinBox->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &WorldView2D::slicerChanged);
    connect(slicerMinSpinBox->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &WorldView2D::slicerChanged);
    connect(&slicerTimer, &QTimer::timeout, this, &WorldView2D::slicerTimedOut);

    overlay->addWidget(slicerWidget, 0, 3, 3, 1, Qt::AlignTop);
}

void WorldView2D::abortRender()
{
    if (abortHook)
        abortHook();
    else
        renderer->abortAndWait();
}

void WorldView2D::setLocked(bool on)
{
    locked = on;
    if (on)
        abortRender();
    else
        requestMissingTiles();
}

void WorldView2D::requestMissingTiles()
{
    const TerrainItem& item = sceneView->pendingItem();
    if (locked || item.uuid.isNull() || !item.tileStates.contains('\0'))
        return;
    renderTerrainItem(item);
}

void WorldView2D::renderTerrainItem(TerrainItem item)
{
    if (locked)
        return;
    const int step = item.zoom > 1.0 ? int(item.zoom) : 1;
    const double span = 16.0 * step;
    const QRectF& r = item.rect;
    RenderRequest request;
    request.x1 = int(std::trunc(r.x() / span)) * step;
    request.z1 = int(std::trunc(r.y() / span)) * step;
    request.x2 = int(std::trunc((r.x() + r.width()) / span)) * step;
    request.z2 = int(std::trunc((r.y() + r.height()) / span)) * step;
    request.dimension = m_dimension;
    request.scale = item.zoom;
    request.uuid = item.uuid;
    request.tileMask = item.tileStates;
    request.minY = slicerMinSpinBox->spinBox->value();
    request.maxY = slicerMaxSpinBox->spinBox->value();
    if (renderHook)
        renderHook(request);
    else
        renderer->render(request.x1, request.x2, request.z1, request.z2, request.dimension, request.scale,
                         request.uuid, request.tileMask, request.minY, request.maxY);
}

void WorldView2D::updateHoverWidget(QPointF hoverPos, bool hovering, QPoint cursorPos)
{
    hoverInfo->setVisible(hovering);
    const qint32 bx = blockOf(hoverPos.x());
    const qint32 bz = blockOf(hoverPos.y());
    hoverChunkLabel->setText(QStringLiteral("Chunk:  %1, %2").arg(bx >> 4).arg(bz >> 4));
    hoverBlockLabel->setText(QStringLiteral("Block:  %1, %2").arg(bx).arg(bz));
    hoverInfo->adjustSize();
    // Up and to the right of the pointer. Where the map's right edge would
    // cut it, it goes to the pointer's left; where the top would, below
    // the pointer, clear of its arrow. On a map too small for either side
    // it is held inside the map, the left and top edges first.
    const float s = uiScale();
    const QSize box = hoverInfo->size();
    const QRect map = sceneView->rect();
    int x = cursorPos.x() + int(16 * s);
    if (x + box.width() > map.right() + 1)
        x = cursorPos.x() - int(16 * s) - box.width();
    int y = cursorPos.y() - box.height() - int(14 * s);
    if (y < map.top())
        y = cursorPos.y() + int(24 * s);
    x = std::max(map.left(), std::min(x, map.right() + 1 - box.width()));
    y = std::max(map.top(), std::min(y, map.bottom() + 1 - box.height()));
    hoverInfo->move(x, y);
}

void WorldView2D::dimensionSwitcher_indexChanged(int index)
{
    if (locked || index == m_dimension)
        return;
    static const char* const kBackgrounds[] = {"#1d2128", "#301515", "#1b1520"};
    if (index >= 0 && index < 3)
        sceneView->setBackgroundColor(QColor(QLatin1String(kBackgrounds[index])));
    m_dimension = index;
    abortRender();
    sceneView->refactorScene(true);
    sceneView->clearBackgroundTerrainItem();
    emit dimensionChanged();
}

void WorldView2D::lookupCoordButton_clicked()
{
    const bool toChunk = lookupCoordButton->text() == QLatin1String("Block");
    lookupCoordButton->setText(toChunk ? QStringLiteral("Chunk") : QStringLiteral("Block"));
    lookupCoordButton->setSpacing(scaledPixels(toChunk ? 7 : 10));
    const int edge = toChunk ? kWorldEdge / 16 : kWorldEdge;
    for (CustomSpinBox* box : {lookupXSpinBox, lookupZSpinBox})
        box->spinBox->setRange(-edge, edge);
    const IconStore* store = IconStore::instance();
    lookupCoordIcon->setPixmap((toChunk ? store->lookupChunkHover : store->lookupBlockHover).scaled(scaledPixels(18), scaledPixels(18)));
}

void WorldView2D::lookup()
{
    if (locked)
        return;
    abortRender();
    qint64 x = lookupXSpinBox->spinBox->value();
    qint64 z = lookupZSpinBox->spinBox->value();
    if (lookupCoordButton->text() != QLatin1String("Block")) {
        // The chunk's corner block.
        x *= 16;
        z *= 16;
    }
    const QUuid before = sceneView->pendingItem().uuid;
    sceneView->centerOn(QPointF(double(x), double(z)));
    sceneView->refactorScene(false);
    // Where the view kept its composition no new request went out: the
    // tiles the abort cut off are asked for again.
    if (sceneView->pendingItem().uuid == before)
        requestMissingTiles();
    emit lookupSubmitted(QPoint(int(x), int(z)));
}

void WorldView2D::slicerToggleButton_clicked()
{
    const bool checked = slicerToggleButton->isChecked();
    slicerToggleButton->setStyleSheet(slicerToggleSheet(checked));
    slicerControlsWidget->setVisible(checked);
}

void WorldView2D::slicerMaxChanged(int value)
{
    const int lower = slicerMinSpinBox->spinBox->value();
    if (value >= lower) {
        slicerSlider->setCurrentMax(value);
    } else {
        slicerMaxSpinBox->spinBox->setValue(lower);
        slicerSlider->setCurrentMax(lower);
    }
    slicerTimer.start(kSlicerDelayMs);
}

void WorldView2D::slicerMinChanged(int value)
{
    const int upper = slicerMaxSpinBox->spinBox->value();
    if (value <= upper) {
        slicerSlider->setCurrentMin(value);
    } else {
        slicerMinSpinBox->spinBox->setValue(upper);
        slicerSlider->setCurrentMin(upper);
    }
    slicerTimer.start(kSlicerDelayMs);
}

void WorldView2D::slicerChanged()
{
    slicerTimer.start(kSlicerDelayMs);
}

void WorldView2D::slicerTimedOut()
{
    if (locked)
        return;
    abortRender();
    sceneView->refactorScene(true);
    sceneView->clearBackgroundTerrainItem();
}
