#include "converter/step2widget.h"

#include "chunk/versioninfo.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dpilabel.h"
#include "widgets/resources.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QVBoxLayout>

namespace {

const char* const kPictures[] = {"JAVA", "BEDROCK", "X360", "PS3", "WIIU"};

QString n(double v)
{
    return QString::number(v, 'g', 6);
}

// The list continues the button's outline: no top border, square top
// corners, rounded bottom corners.
QString listSheet(float s)
{
    return QStringLiteral("QComboBox{background-color: #2d333e; color: #bfbfbf; border: ") + n(s)
        + QStringLiteral("px solid #3c424c; border-top-width: 0px; margin: 0px; height: ") + n(30 * s)
        + QStringLiteral("px; padding-left: ") + n(6 * s)
        + QStringLiteral("px; border-top-left-radius: 0px; border-top-right-radius: 0px; "
                         "border-bottom-left-radius: ")
        + n(4 * s) + QStringLiteral("px; border-bottom-right-radius: ") + n(4 * s)
        + QStringLiteral("px;} QComboBox::down-arrow{border-image: url(:/img/icons/TRIANGLE_DOWN.png) 0 0 0 0 "
                         "stretch stretch; padding-right: ")
        + n(8 * s)
        + QStringLiteral("px;} QComboBox::drop-down{border: none;} QAbstractItemView::item{border: none; "
                         "background-color: #2d333e; color: #bfbfbf; height: ")
        + n(32 * s) + QStringLiteral("px; padding-left: ") + n(4 * s)
        + QStringLiteral("px;} QFrame{border: none;} QAbstractItemView::item:hover{background-color: #363c47; "
                         "color: white;}");
}

void setNextEnabled(CustomButton* next, bool enabled)
{
    next->setEnabled(enabled);
    next->setTextColor(enabled ? QColor(Qt::white) : QColor(QStringLiteral("#5a5d5f")));
    next->repaint();
}

} // namespace

QStringList Step2Widget::versionEntries(int platform)
{
    if (platform < 0 || platform > 4)
        return QStringList();
    // The edition table lists oldest first; the page offers the newest first.
    QStringList entries = versionNames(platform);
    std::reverse(entries.begin(), entries.end());
    return entries;
}

Step2Widget::Step2Widget(QWidget* parent) : QWidget(parent)
{
    initResources();
    const float s = uiScale();
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("step2Widget"));
    setStyleSheet(QStringLiteral("#step2Widget{background-color: #232830; border-radius: %1px; border: %2px solid "
                                 "#2c323a;}")
                      .arg(n(8 * s), n(s)));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* title = new DPILabel(tr("Select an Output Version"));
    title->setFont(scaledFont(QStringLiteral("Lato"), 14));
    title->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    layout->addWidget(title, 0, Qt::AlignCenter);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 0, 0);
    const QString buttonSheet =
        QStringLiteral("CustomButton{background-color: #2d333e; border: %1px solid #3c424c; "
                       "border-bottom-left-radius: 0px; border-bottom-right-radius: 0px; border-top-left-radius: %2px; "
                       "border-top-right-radius: %2px;} CustomButton:hover{background-color: #363c47; "
                       "border-color: #474e5a;} CustomButton[checked=\"true\"]{background-color: #43a975;}")
            .arg(n(s), n(8 * s));
    const QString sheet = listSheet(s);
    for (int i = 0; i < 5; ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);

        auto* b = new CustomButton;
        b->setOrientation(Qt::Vertical);
        b->setText(editionName(i));
        b->setSpacing(int(15 * s));
        setScaledFontSize(b, 10);
        b->setTextColor(QColor(QStringLiteral("#bfbfbf")));
        b->setIconSize(QSize(38, 38));
        b->setFixedSize(int(120 * s), int(120 * s));
        b->setCheckable(true);
        b->setStyleSheet(buttonSheet);
        const QString base = QStringLiteral(":/img/platforms/") + QLatin1String(kPictures[i]);
        b->setPixmap(QPixmap(base + QStringLiteral(".png")));
        b->setHoverPixmap(QPixmap(base + QStringLiteral("_h.png")));
        platformButtons[i] = b;
        column->addWidget(b);

        auto* list = new CustomComboBox;
        list->addItems(versionEntries(i));
        list->setFixedHeight(int(30 * s));
        list->setStyleSheet(sheet);
        versionLists[i] = list;
        column->addWidget(list);
        row->addLayout(column);
    }
    layout->addLayout(row);

    nextButton = new CustomButton;
    nextButton->setText(tr("Next"));
    setScaledFontSize(nextButton, 14);
    nextButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #43a975; border-radius: %1px;} "
                                             "CustomButton:hover{background-color: #5bc790; border-color: #5bc790;} "
                                             "CustomButton:disabled{background-color: #373d43;}")
                                  .arg(n(8 * s)));
    nextButton->setTextColor(QColor(QStringLiteral("#5a5d5f")));
    nextButton->setFixedSize(int(160 * s), int(50 * s));
    nextButton->setEnabled(false);
    layout->addWidget(nextButton, 0, Qt::AlignCenter);

    for (int i = 0; i < 5; ++i) {
        connect(platformButtons[i], &QAbstractButton::clicked, this, &Step2Widget::platformChanged);
        connect(versionLists[i], &QComboBox::currentTextChanged, this, &Step2Widget::versionChanged);
        // A version the user picks is of its edition: picking it chooses
        // the edition too (a list set by the program chooses nothing).
        connect(versionLists[i], QOverload<int>::of(&QComboBox::activated), this, [this, i] { chooseEdition(i); });
    }
    connect(nextButton, &QAbstractButton::clicked, this, &Step2Widget::nextButton_clicked);
}

void Step2Widget::platformChanged()
{
    auto* clicked = qobject_cast<CustomButton*>(sender());
    for (int i = 0; i < 5; ++i) {
        if (clicked == platformButtons[i]) {
            chooseEdition(i);
            return;
        }
    }
    setNextEnabled(nextButton, true);
}

void Step2Widget::chooseEdition(int edition)
{
    setNextEnabled(nextButton, true);
    for (int j = 0; j < 5; ++j)
        setCheckedProperty(platformButtons[j], j == edition);
    platform = edition;
    version = versionLists[edition]->currentText();
}

void Step2Widget::versionChanged()
{
    auto* changed = qobject_cast<CustomComboBox*>(sender());
    for (int i = 0; i < 5; ++i) {
        if (changed == versionLists[i] && platformButtons[i]->isChecked())
            version = versionLists[i]->currentText();
    }
}

void Step2Widget::nextButton_clicked()
{
    for (CustomButton* b : platformButtons) {
        if (b->isChecked()) {
            emit completed();
            return;
        }
    }
}

void Step2Widget::reset()
{
    for (CustomButton* b : platformButtons)
        setCheckedProperty(b, false);
    for (CustomComboBox* list : versionLists)
        list->setCurrentIndex(0);
    setNextEnabled(nextButton, false);
    platform = -1;
    version.clear();
}
