#include "pruner/prunerlayer.h"

#include "widgets/custombutton.h"
#include "widgets/correctingdoublespinbox.h"
#include "widgets/customdoublespinbox.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QString cardSheet(const char* borderColour)
{
    const QString b = QString::number(1 * uiScale(), 'g', 6);
    return QStringLiteral("PrunerLayer{background-color: #232830; border-top: %1px solid %2; "
                          "border-bottom: %1px solid %2;}")
        .arg(b, QLatin1String(borderColour));
}

} // namespace

PrunerLayer::PrunerLayer(const QString& title, const PrunerLayerProperties& properties)
    : QWidget(nullptr), m_props(properties), m_title(title)
{
    const float scale = uiScale();
    setAttribute(Qt::WA_StyledBackground);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(8, 0, 8, 0);

    auto* titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(0, 8, 0, 8);
    mainLayout->addLayout(titleRow);

    titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("layerTitle"));
    titleLabel->setFixedHeight(int(14 * scale));
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 9, -1, false));
    titleRow->addWidget(titleLabel, 1);

    deleteButton = new CustomButton();
    deleteButton->setObjectName(QStringLiteral("layerDelete"));
    deleteButton->setFixedSize(int(14 * scale), int(15 * scale));
    deleteButton->setIconSize(QSize(14, 15));
    deleteButton->setPixmap(IconStore::instance()->prunerLayerTrash);
    deleteButton->setHoverPixmap(IconStore::instance()->prunerLayerTrashHover);
    deleteButton->setToolTip(QStringLiteral("Delete this layer"));
    titleRow->addWidget(deleteButton, 0);
    connect(deleteButton, &CustomButton::clicked, this, [this] { emit layerDeleteRequested(); });

    auto* body = new QHBoxLayout();
    body->setSpacing(8);
    body->setContentsMargins(0, 0, 0, 0);

    thumbnailLabel = new QLabel();
    thumbnailLabel->setFixedSize(int(62 * scale), int(62 * scale));
    thumbnailLabel->setStyleSheet(QStringLiteral("background-color: #16181e;"));
    thumbnailLabel->setScaledContents(true);
    body->addWidget(thumbnailLabel, 0);

    auto* controls = new QWidget(this);
    controls->setContentsMargins(0, 0, 0, 0);
    controlsLayout = new QGridLayout(controls);
    controlsLayout->setSpacing(6);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(controls, 1);

    mainLayout->addLayout(body, 1);
    mainLayout->addSpacing(int(11 * scale));

    applySelectionLook();
}

PrunerLayer::~PrunerLayer() = default;

void PrunerLayer::setSelected(bool selected)
{
    m_selected = selected;
    applySelectionLook();
}

void PrunerLayer::applySelectionLook()
{
    setStyleSheet(cardSheet(m_selected ? "#228bf6" : "#2c323a"));
    titleLabel->setStyleSheet(m_selected ? QStringLiteral("color: #228bf6;") : QStringLiteral("color: #5e6875;"));
}

void PrunerLayer::setThumbnail(const QPixmap& pixmap)
{
    m_thumbnail = pixmap;
    thumbnailLabel->setPixmap(pixmap);
}

void PrunerLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit layerSelectRequested();
}

CustomDoubleSpinBox* PrunerLayer::makeDecimalControl(const QString& name, double minimum, double maximum)
{
    auto* box = new CustomDoubleSpinBox(name, 0.0, minimum, maximum, Qt::AlignRight, nullptr);
    // Hundredths of a block (or degree) are finer than any chunk edge needs;
    // a drawn radius of 6.4031242 reads 6.4. The layer keeps its exact
    // figures until the user edits one.
    box->spinBox->setDecimals(kLayerDecimals);
    box->setFixedHeight(int(28 * uiScale()));
    if (name.size() == 1)
        box->setNameWidth(int(23 * uiScale()));
    return box;
}
