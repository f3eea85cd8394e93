/*
 * Builds a panel that edits one byte array in a hex view under a toolbar of editing options. The
 * constructor wires the mode switcher, the width combo box and the close button to slots that push
 * each choice straight into the QHexEdit and hand keyboard focus back to it. Bytes go in through
 * setData and come out through getData; the close button only emits closeRequested. The hex view's
 * scroll-step signal is turned into a page step on the vertical bar of the scroll helper.
 */
#include "editor/hexeditorpanel.h"

#include "editor/editorcontrols.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/customscrollarea.h"
#include "widgets/dpilabel.h"
#include "widgets/namedswitcher.h"
#include "widgets/qhexedit.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Returns a parentless label; the layout that receives it reparents it to the toolbar.
DPILabel* toolbarLabel(const QString& text)
{
    auto* label = new DPILabel(text);
    label->setFont(scaledFont(QStringLiteral("Lato"), 10, 600));
    label->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
    return label;
}

} // namespace

HexEditorPanel::HexEditorPanel(QWidget* parent) : QWidget(parent)
{
    // Every pixel size below is multiplied by this factor, except the toolbar row's margins and
    // the switcher's horizontal padding, which are given as plain numbers.
    const float s = uiScale();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: #1d2128;"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("toolbar"));
    // A plain QWidget draws its sheet's border only with a styled background.
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setStyleSheet(QStringLiteral("QWidget{background-color: #232830;} #toolbar{border-bottom-width: ") +
                           cssNumber(s) + QStringLiteral("px; border-color: #2c323a; border-style: solid;}"));
    toolbar->setFixedHeight(int(38 * s));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(0);
    row->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addWidget(toolbar);

    row->addWidget(toolbarLabel(QStringLiteral("Mode:")));
    row->addSpacing(int(5 * s));

    // Option order matters: index 0 is "Overwrite" and index 1 is "Insert", which is how
    // insertModeSwitcher_changed reads it, and index 0 matches the overwrite mode set on the hex
    // view below.
    insertModeSwitcher = new NamedSwitcher;
    insertModeSwitcher->setObjectName(QStringLiteral("insertModeSwitcher"));
    insertModeSwitcher->setStyleSheet(
        QStringLiteral("NamedSwitcher{background-color: #1d2128; border: ") + cssNumber(s) +
        QStringLiteral("px solid #2c323a; border-radius: ") + cssNumber(4 * s) + QStringLiteral("px; height:") +
        cssNumber(24 * s) + QStringLiteral("px;}CustomButton{background-color: #2d333e; padding-left:") + cssNumber(10) +
        QStringLiteral("px; padding-right:") + cssNumber(10) + QStringLiteral("px; border-radius: ") + cssNumber(4 * s) +
        QStringLiteral("px; height:") + cssNumber(26 * s) +
        QStringLiteral("px;}NamedSwitcher>CustomButton{border: ") + cssNumber(s) +
        QStringLiteral("px solid #228bf6; border-width: 1px;}"));
    insertModeSwitcher->setColor(QColor(0x66, 0x70, 0x7e));
    insertModeSwitcher->setFontSize(10);
    insertModeSwitcher->addOption(QStringLiteral("Overwrite"));
    insertModeSwitcher->addOption(QStringLiteral("Insert"));
    insertModeSwitcher->setCurrentIndex(0);
    connect(insertModeSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &HexEditorPanel::insertModeSwitcher_changed);
    row->addWidget(insertModeSwitcher);

    row->addSpacing(int(10 * s));
    auto* separator = new QWidget;
    separator->setFixedSize(int(s), int(24 * s));
    separator->setStyleSheet(QStringLiteral("background-color: #373f49;"));
    row->addWidget(separator);
    row->addSpacing(int(10 * s));

    row->addWidget(toolbarLabel(QStringLiteral("Bytes Per Line:")));
    row->addSpacing(int(5 * s));

    // The first item, "Auto", matches the dynamic bytes-per-line setting given to the hex view
    // below, so the combo box and the view agree before any change.
    rowWidthComboBox = new CustomComboBox;
    rowWidthComboBox->setObjectName(QStringLiteral("rowWidthComboBox"));
    rowWidthComboBox->setBackgroundColor(QColor(0x16, 0x18, 0x1e));
    rowWidthComboBox->setFixedHeight(int(26 * s));
    rowWidthComboBox->setFixedWidth(int(80 * s));
    rowWidthComboBox->addItems({QStringLiteral("Auto"), QStringLiteral("8"), QStringLiteral("16"),
                                QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("128")});
    connect(rowWidthComboBox, &QComboBox::currentTextChanged, this, &HexEditorPanel::rowWidthComboBox_changed);
    row->addWidget(rowWidthComboBox);
    row->addStretch();

    closeButton = makePanelCloseButton(int(26 * s), int(16 * s));
    connect(closeButton, &CustomButton::clicked, this, &HexEditorPanel::closeButton_clicked);
    row->addWidget(closeButton);

    hexEdit = new QHexEdit;
    hexEdit->setObjectName(QStringLiteral("hexEdit"));
    hexEdit->setDynamicBytesPerLine(true);
    hexEdit->setOverwriteMode(true);
    // The view opens on 5000 zero bytes, shown until setData replaces them.
    hexEdit->setData(QByteArray(5000, '\0'));
    hexEdit->setHexCaps(true);
    hexEdit->setHexFontColor(QColor(0x56, 0x61, 0x6f));
    hexEdit->setAddressAreaColor(QColor(0x36, 0x3c, 0x47));
    hexEdit->setAddressFontColor(QColor(0xbf, 0xbf, 0xbf));
    hexEdit->setAsciiAreaColor(QColor(0x1d, 0x21, 0x28));
    hexEdit->setAsciiFontColor(QColor(0x56, 0x61, 0x6f));
    hexEdit->setHighlightingColor(QColor(0x37, 0x3f, 0x49));
    hexEdit->setSelectionColor(QColor(0x39, 0x68, 0x9c));
    scrollStyler = new CustomScrollArea(hexEdit, QColor(0x5d, 0x68, 0x76), 8, 4, QColor(0, 0, 0, 50));
    // After the bars' helper, which replaces the area's sheet with its own.
    hexEdit->setStyleSheet(QStringLiteral("QHexEdit{border: none;} QScrollArea{border: none;}"));
    // The hex view reports how many lines it shows, and the handler turns that into the bar's page
    // step.
    connect(hexEdit, &QHexEdit::scrollPageStepAdjusted, this, &HexEditorPanel::scrollPageStepAdjusted_handler);
    column->addWidget(hexEdit, 1);
}

void HexEditorPanel::setData(QByteArray data)
{
    hexEdit->setData(data);
    // Without this the cursor could keep an offset from the previous content, which may lie past
    // the end of shorter data.
    hexEdit->setCursorPosition(0);
}

QByteArray HexEditorPanel::getData()
{
    return hexEdit->data();
}

void HexEditorPanel::rowWidthComboBox_changed(QString text)
{
    // "Auto" lets the view fit the width to the panel; any other entry fixes it.
    if (text == QLatin1String("Auto")) {
        hexEdit->setDynamicBytesPerLine(true);
    } else {
        hexEdit->setDynamicBytesPerLine(false);
        static const QStringList kWidths{QStringLiteral("8"), QStringLiteral("16"), QStringLiteral("32"),
                                         QStringLiteral("64"), QStringLiteral("128")};
        // Text outside the list leaves the previous byte count in place, though dynamic width is
        // already off.
        if (kWidths.contains(text))
            hexEdit->setBytesPerLine(text.toInt());
    }
    // Returns focus to the hex view so typing goes on at once after the toolbar click.
    hexEdit->setFocus(Qt::OtherFocusReason);
}

void HexEditorPanel::insertModeSwitcher_changed(int currentIndex)
{
    // Index 0 ("Overwrite") turns overwrite on, and any other index turns it off, giving insert
    // mode.
    hexEdit->setOverwriteMode(currentIndex == 0);
    hexEdit->setFocus(Qt::OtherFocusReason);
}

void HexEditorPanel::scrollPageStepAdjusted_handler(int lineCount)
{
    // A hidden panel (not shown yet) or one without height has no page to
    // step by, and a height of 0 would divide by zero.
    if (!isVisible() || height() <= 0)
        return;
    // Worked example: at a scale of 1, a height of 400 and 40 lines, 20 / 400 × 40 gives a page
    // step of 2.
    scrollStyler->verticalBar()->setPageStep(int(20 * uiScale() / height() * lineCount));
}

void HexEditorPanel::closeButton_clicked()
{
    // The panel does not close itself; the owner reacts to the signal.
    emit closeRequested();
}
