#include "app/homewidget.h"

#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QGridLayout>

namespace {

struct Card
{
    const char* text;
    QPixmap IconStore::*pixmap;
    Qt::Alignment alignment;
    const char* description;
};

const Card kCards[3] = {
    {"NBT Editor", &IconStore::logoEditorHover, Qt::AlignRight | Qt::AlignVCenter,
     "View and edit the raw saved data of a Minecraft world in NBT format."},
    {"Converter", &IconStore::logoConverterHover, Qt::AlignCenter,
     "Convert a Minecraft world to a different edition and/or version."},
    {"Pruner", &IconStore::logoPrunerHover, Qt::AlignLeft | Qt::AlignVCenter,
     "Select and delete unwanted areas of a Minecraft world."},
};

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

HomeWidget::HomeWidget(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();

    // Spacing and margins in unscaled pixels: the window scales its pages.
    auto* layout = new QGridLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setRowStretch(0, 1);
    layout->setRowStretch(4, 1);
    layout->setRowMinimumHeight(3, int(40 * s));

    m_titleLabel = new DPILabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 14));
    m_titleLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    m_titleLabel->setText(QStringLiteral("Select an App"));
    layout->addWidget(m_titleLabel, 0, 0, 1, 3, Qt::AlignCenter);

    const QString sheet = QStringLiteral("CustomButton{background-color: #232830; border: ") + number(s)
        + QStringLiteral("px solid #2c323a; border-radius: ") + number(10 * s)
        + QStringLiteral("px;} CustomButton:hover{background-color: #2b303b; border-color: #333942;}");
    const IconStore* icons = IconStore::instance();
    for (int i = 0; i < 3; ++i) {
        auto* button = new CustomButton(this);
        button->setObjectName(QStringLiteral("card%1").arg(i + 1));
        button->setStyleSheet(sheet);
        button->setFixedSize(int(192 * s), int(192 * s));
        button->setText(QString::fromUtf8(kCards[i].text));
        setScaledFontSize(button, 12);
        setFontWeight(button, QFont::Normal);
        button->setSpacing(int(20 * s));
        button->setTextColor(QColor(QStringLiteral("#9eaec2")));
        button->setIconSize(QSize(85, 85));
        button->setPixmap(icons->*kCards[i].pixmap);
        button->setTransformationMode(Qt::SmoothTransformation);
        button->setOrientation(Qt::Vertical);
        layout->addWidget(button, 1, i, kCards[i].alignment);
        connect(button, &QAbstractButton::clicked, this, &HomeWidget::handleButtonClicked);
        connect(button, &CustomButton::hovered, this, &HomeWidget::handleButtonHovered);
        m_cards[i] = button;
    }

    m_descriptionLabel = new DPILabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setFont(scaledFont(QStringLiteral("Lato"), 12));
    m_descriptionLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: #9eaec2;"));
    m_descriptionLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_descriptionLabel, 3, 0, 1, 3, Qt::AlignBottom | Qt::AlignHCenter);
}

CustomButton* HomeWidget::card(int program) const
{
    return program >= 1 && program <= 3 ? m_cards[program - 1] : nullptr;
}

QString HomeWidget::description(int program)
{
    return program >= 1 && program <= 3 ? QString::fromUtf8(kCards[program - 1].description) : QString();
}

int HomeWidget::programOf(const QObject* object) const
{
    for (int i = 0; i < 3; ++i)
        if (object && object == m_cards[i])
            return i + 1;
    return 0;
}

void HomeWidget::handleButtonClicked()
{
    const int program = programOf(sender());
    if (program != 0)
        emit programSelected(program);
}

void HomeWidget::handleButtonHovered(bool hovered)
{
    const QObject* from = sender();
    if (!from)
        return;
    if (!hovered) {
        m_descriptionLabel->clear();
        return;
    }
    const int program = programOf(from);
    if (program != 0)
        m_descriptionLabel->setText(description(program));
}
