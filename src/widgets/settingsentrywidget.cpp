#include "widgets/settingsentrywidget.h"

#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/namedswitcher.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

QString SettingsEntryWidget::namedSwitcherSheet()
{
    const QString S = scaledCss(1), Q = scaledCss(4), T = scaledCss(30);
    return QStringLiteral("NamedSwitcher{background-color: #1d2128; border: ") + S
        + QStringLiteral("px solid #2c323a; border-radius: ") + Q + QStringLiteral("px; height:") + T
        + QStringLiteral("px;}CustomButton{background-color: #2d333e; padding-left:") + QString::number(15)
        + QStringLiteral("px; padding-right:") + QString::number(15) + QStringLiteral("px; border-radius: ") + Q
        + QStringLiteral("px; height:") + T + QStringLiteral("px;}NamedSwitcher>CustomButton{border: ") + S
        + QStringLiteral("px solid #228bf6; border-width: 1px;}");
}

QString SettingsEntryWidget::folderFieldSheet()
{
    const QString P = scaledCss(5);
    return QStringLiteral("QLineEdit{background-color: #16181e; border: none; color: white; padding-left: ") + P
        + QStringLiteral("px; padding-right: ") + P + QStringLiteral("px;}");
}

QString SettingsEntryWidget::browseButtonSheet()
{
    return QStringLiteral("CustomButton{background-color: #2d333e; border: ") + scaledCss(1)
        + QStringLiteral("px solid #3c424c; border-radius: ") + scaledCss(4) + QStringLiteral("px; height:") + scaledCss(30)
        + QStringLiteral("px;} CustomButton:hover{background-color: #363c47; border-color: #474e5a;}");
}

SettingsEntryWidget::SettingsEntryWidget(const QString& title, const QString& description, int type,
                                         QWidget* parent)
    : QWidget(parent), m_entryType(type)
{
    const float s = uiScale();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->setContentsMargins(0, 0, 0, 0);
    // As wide as its column (the settings page holds it to 600 px at most);
    // narrower, its texts wrap instead of running past the page's edge.

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(int(10 * s));
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* titleLabel = new DPILabel(title);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 12, 600, false));
    titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    titleLabel->setWordWrap(true);
    titleRow->addWidget(titleLabel, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto* descriptionLabel = new DPILabel(description);
    descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionLabel->setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    descriptionLabel->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
    descriptionLabel->setWordWrap(true);
    column->addWidget(descriptionLabel);

    auto* controlRow = new QHBoxLayout;
    controlRow->setSpacing(10);
    controlRow->setContentsMargins(0, 0, 0, 0);

    switch (type) {
    case 0:
        switcher = new Switcher;
        connect(switcher, &QAbstractButton::toggled, this, [this](bool checked) { emit toggled(checked); });
        connect(switcher, &QAbstractButton::toggled, this, [this] { emit updated(); });
        titleRow->insertWidget(0, switcher, 0, Qt::AlignVCenter);
        delete controlRow;
        break;
    case 1:
        namedSwitcher = new NamedSwitcher;
        namedSwitcher->setStyleSheet(namedSwitcherSheet());
        namedSwitcher->setFontSize(10);
        namedSwitcher->setColor(QColor(0x66, 0x70, 0x7e));
        namedSwitcher->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        connect(namedSwitcher, &NamedSwitcher::currentIndexChanged, this, [this](int index) { emit indexChanged(index); });
        connect(namedSwitcher, &NamedSwitcher::currentIndexChanged, this, [this] { emit updated(); });
        controlRow->addWidget(namedSwitcher, 0);
        controlRow->addStretch(1);
        column->addLayout(controlRow);
        break;
    case 2: {
        lineEdit = new QLineEdit;
        lineEdit->setStyleSheet(folderFieldSheet());
        lineEdit->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, false));
        lineEdit->setFixedHeight(int(30 * s));
        lineEdit->setReadOnly(true);
        connect(lineEdit, &QLineEdit::textChanged, this, [this] { emit updated(); });
        auto* browse = new CustomButton;
        browse->setObjectName(QStringLiteral("browseButton"));
        browse->setText(tr("Browse..."));
        browse->setStyleSheet(browseButtonSheet());
        setScaledFontSize(browse, 10);
        browse->setColor(QColor(0xbf, 0xbf, 0xbf));
        browse->setFixedWidth(int(80 * s));
        connect(browse, &QAbstractButton::clicked, this, &SettingsEntryWidget::browse_clicked);
        controlRow->addWidget(lineEdit, 1);
        controlRow->addWidget(browse, 0);
        column->addLayout(controlRow);
        break;
    }
    default:
        delete controlRow;
        break;
    }
}

void SettingsEntryWidget::browse_clicked()
{
    if (!lineEdit)
        return;
    const QString folder = FileDialogs::getExistingDirectory(this, tr("Browse..."), lineEdit->text());
    if (!folder.isEmpty())
        lineEdit->setText(folder);
}
