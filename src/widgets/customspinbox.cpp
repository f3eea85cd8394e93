#include "widgets/customspinbox.h"

#include "widgets/correctingspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/spinboxsheets.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <limits>

namespace {

int toInt(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

} // namespace

CustomSpinBox::CustomSpinBox(const QString& name, qint64 value, qint64 minimum, qint64 maximum,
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

    spinBox = new CorrectingSpinBox;
    spinBox->setRange(toInt(minimum), toInt(maximum));
    spinBox->setValue(toInt(value));
    spinBox->setAlignment(alignment);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, false));
    spinBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    spinBox->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    spinBox->setGroupSeparatorShown(true);
    layout->addWidget(spinBox, 1);
    applySheets(false);

    connect(spinBox, &CorrectingSpinBox::focusChanged, this, &CustomSpinBox::spinBoxFocusChanged_handler);
}

void CustomSpinBox::applySheets(bool focused)
{
    const QString border = focused ? QStringLiteral("#228bf6") : QStringLiteral("#2c323a");
    nameLabel->setStyleSheet(SpinBoxSheets::label(border));
    spinBox->setStyleSheet(nameLabel->text().isEmpty()
                               ? SpinBoxSheets::roundedBox(border)
                               : SpinBoxSheets::leftOpenBox(QStringLiteral("CorrectingSpinBox"), border));
}

void CustomSpinBox::fitWidestValue()
{
    // The spin box measures the text of both ends of its range, with the
    // padding and border of its style sheet.
    spinBox->ensurePolished();
    nameLabel->ensurePolished();
    int needed = spinBox->minimumSizeHint().width();
    if (layout()->indexOf(nameLabel) >= 0)
        needed += nameLabel->sizeHint().width();
    setFixedWidth(qMax(minimumWidth(), needed));
}

void CustomSpinBox::setName(const QString& name)
{
    nameLabel->setText(name);
}

void CustomSpinBox::setSpinBoxBackgroundColor(const QColor&) {}

void CustomSpinBox::setNameLabelBackgroundColor(const QColor&) {}

void CustomSpinBox::spinBoxFocusChanged_handler(bool in)
{
    applySheets(in);
}
