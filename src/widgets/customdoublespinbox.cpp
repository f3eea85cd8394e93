#include "widgets/customdoublespinbox.h"

#include "widgets/correctingdoublespinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/spinboxsheets.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>

namespace {

const char* const kUnfocused = "#2c323a";
const char* const kFocused = "#228bf6";

} // namespace

CustomDoubleSpinBox::CustomDoubleSpinBox(const QString& name, double value, double minimum, double maximum,
                                         Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    nameLabel = new DPILabel(name);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, false));
    nameLabel->setVisible(!name.isEmpty());
    if (!name.isEmpty())
        layout->addWidget(nameLabel, 0);
    else
        nameLabel->setParent(this);

    spinBox = new CorrectingDoubleSpinBox;
    spinBox->setDecimals(7);
    spinBox->setRange(minimum, maximum);
    spinBox->setValue(value);
    spinBox->setAlignment(alignment);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, false));
    spinBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    spinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spinBox->setGroupSeparatorShown(true);
    layout->addWidget(spinBox, 1);
    applySheets(false);

    connect(spinBox, &CorrectingDoubleSpinBox::focusChanged, this, &CustomDoubleSpinBox::spinBoxFocusChanged_handler);
    connect(spinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &CustomDoubleSpinBox::spinBoxValueChanged_handler);
}

void CustomDoubleSpinBox::applySheets(bool focused)
{
    const QString border = QString::fromLatin1(focused ? kFocused : kUnfocused);
    nameLabel->setStyleSheet(m_fixedNameWidth ? SpinBoxSheets::fixedWidthLabel(border) : SpinBoxSheets::label(border));
    spinBox->setStyleSheet(SpinBoxSheets::leftOpenBox(QStringLiteral("CorrectingDoubleSpinBox"), border));
}

void CustomDoubleSpinBox::setNameWidth(int width)
{
    m_fixedNameWidth = true;
    nameLabel->setFixedWidth(width);
    nameLabel->setAlignment(Qt::AlignCenter);
    applySheets(spinBox->hasFocus());
}

void CustomDoubleSpinBox::setName(const QString& name)
{
    nameLabel->setText(name);
}

void CustomDoubleSpinBox::setValue(double value, bool silent)
{
    if (!silent) {
        spinBox->setValue(value);
        return;
    }
    disconnect(spinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
               &CustomDoubleSpinBox::spinBoxValueChanged_handler);
    spinBox->setValue(value);
    connect(spinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &CustomDoubleSpinBox::spinBoxValueChanged_handler);
}

void CustomDoubleSpinBox::setValue(double value)
{
    spinBox->setValue(value);
}

void CustomDoubleSpinBox::setSpinBoxBackgroundColor(const QColor&) {}

void CustomDoubleSpinBox::setNameLabelBackgroundColor(const QColor&) {}

void CustomDoubleSpinBox::spinBoxFocusChanged_handler(bool in)
{
    applySheets(in);
}

void CustomDoubleSpinBox::spinBoxValueChanged_handler(double value)
{
    emit valueChanged(value);
}
