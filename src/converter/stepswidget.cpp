#include "converter/stepswidget.h"

#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/resources.h"
#include "widgets/uiscale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVariant>

namespace {

const QString kNameSheet = QStringLiteral(
    "DPILabel[status=\"incomplete\"]{color: #444d59;} DPILabel[status=\"in_progress\"]{color: #43a975;} "
    "DPILabel[status=\"complete\"]{color: #43a975;} DPILabel[status=\"failed\"]{color: #c04040;}");
const QString kConnectorSheet = QStringLiteral(
    "QWidget[status=\"incomplete\"]{background-color: #373f49;} QWidget[status=\"complete\"]{background-color: "
    "#43a975;}");

void repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

} // namespace

StepsWidget::StepsWidget(QWidget* parent) : QWidget(parent)
{
    initResources();
    const float s = uiScale();
    IconStore* icons = IconStore::instance();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget{background-color: #232830;} StepsWidget{border-bottom: %1px solid #2c323a;}")
                      .arg(QString::number(s, 'g', 6)));

    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(20, 24, 20, 18);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(8, 1);
    // The arrow columns hold their buttons' width whether or not the arrows
    // show, so that an arrow appearing never widens the page. Each step takes
    // 120 px where there is room and gives way to 100 px, so that the page
    // needs no more width than the other tools' pages.
    grid->setColumnMinimumWidth(1, int(50 * s));
    grid->setColumnMinimumWidth(7, int(50 * s));
    for (int c = 2; c <= 6; ++c) {
        grid->setColumnMinimumWidth(c, int(100 * s));
        grid->addItem(new QSpacerItem(int(120 * s), 0, QSizePolicy::Preferred, QSizePolicy::Minimum), 2, c);
    }

    const QString names[5] = {tr("INPUT"), tr("OUTPUT"), tr("OPTIONS"), tr("CONVERT"), tr("SAVE")};
    const auto makeConnector = [&] {
        auto* c = new QWidget;
        c->setAttribute(Qt::WA_StyledBackground);
        c->setFixedHeight(int(6 * s));
        c->setStyleSheet(kConnectorSheet);
        c->setProperty("status", QStringLiteral("incomplete"));
        return c;
    };
    for (int k = 0; k < 5; ++k) {
        auto* name = new DPILabel(names[k]);
        name->setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
        name->setStyleSheet(kNameSheet);
        name->setProperty("status", QStringLiteral("incomplete"));
        stepNames[k] = name;
        grid->addWidget(name, 0, 2 + k, Qt::AlignCenter);

        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->setContentsMargins(0, 10, 0, 10);
        if (k == 0) {
            row->addStretch(1);
        } else {
            connectors[2 * k - 1] = makeConnector();
            row->addWidget(connectors[2 * k - 1], 1);
        }
        auto* icon = new DPILabel;
        icon->setFixedSize(int(31 * s), int(36 * s));
        icon->setAlignment(Qt::AlignCenter);
        stepIcons[k] = icon;
        row->addWidget(icon);
        if (k == 4) {
            row->addStretch(1);
        } else {
            connectors[2 * k] = makeConnector();
            row->addWidget(connectors[2 * k], 1);
        }
        // The row fills its cell: a centred row would shrink the connectors
        // (which have no width of their own) to nothing.
        grid->addLayout(row, 1, 2 + k, Qt::AlignVCenter);
    }

    const auto makeArrow = [&](const QPixmap& picture) {
        auto* b = new CustomButton;
        b->setPixmap(picture);
        b->setTextVisible(false);
        b->setIconSize(QSize(13, 20));
        b->setFixedSize(int(50 * s), int(36 * s));
        b->hide();
        return b;
    };
    prevButton = makeArrow(icons->stepPrev);
    nextButton = makeArrow(icons->stepNext);
    connect(prevButton, &QAbstractButton::clicked, this, &StepsWidget::prevButton_clicked);
    connect(nextButton, &QAbstractButton::clicked, this, &StepsWidget::nextButton_clicked);
    grid->addWidget(prevButton, 1, 1, Qt::AlignCenter);
    grid->addWidget(nextButton, 1, 7, Qt::AlignCenter);

    updateSteps();
}

void StepsWidget::setStep(int step)
{
    this->step = step;
    if (step > reachedStep)
        reachedStep = step == 2 ? 3 : step;
    updateSteps();
}

int StepsWidget::getStep()
{
    return step;
}

void StepsWidget::setCanGoBack(bool canGoBack)
{
    this->canGoBack = canGoBack;
    updateSteps();
}

void StepsWidget::setErrorStep(int step)
{
    errorStep = step;
    updateSteps();
}

void StepsWidget::reset()
{
    canGoBack = true;
    step = 0;
    reachedStep = 0;
    errorStep = -1;
    updateSteps();
}

void StepsWidget::prevButton_clicked()
{
    emit prevRequested();
}

void StepsWidget::nextButton_clicked()
{
    emit nextRequested();
}

void StepsWidget::updateSteps()
{
    const QSize box = stepIcons[0]->size();
    IconStore* icons = IconStore::instance();
    // A picture is drawn at the icon's full height; one too wide for that
    // (a square picture in the 31 × 36 icon) is fitted into the icon
    // instead, so that its right edge is not cut off.
    const auto picture = [box](const QPixmap& p) {
        const QPixmap tall = p.scaledToHeight(box.height(), Qt::SmoothTransformation);
        return tall.width() <= box.width() ? tall : p.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };

    prevButton->setVisible(step >= 1 && canGoBack);
    nextButton->setVisible(step < reachedStep && step < 3);
    // The arrows are pictures only: their tooltips name the step they lead to.
    const auto stepTitle = [this](int k) {
        const QString name = stepNames[k]->text().toLower();
        return name.left(1).toUpper() + name.mid(1);
    };
    if (step >= 1 && step <= 5)
        prevButton->setToolTip(tr("Back to %1").arg(stepTitle(step - 1)));
    if (step >= 0 && step < 4)
        nextButton->setToolTip(tr("On to %1").arg(stepTitle(step + 1)));

    if (step >= 0 && step <= 5) {
        for (int k = 0; k < 5; ++k) {
            QString status;
            const QPixmap* p;
            if (k < step) {
                status = QStringLiteral("complete");
                p = &icons->stepComplete;
            } else if (k == step) {
                status = QStringLiteral("in_progress");
                p = &icons->stepInProgress;
            } else {
                status = QStringLiteral("incomplete");
                p = &icons->stepIncomplete;
            }
            stepNames[k]->setProperty("status", status);
            stepIcons[k]->setPixmap(picture(*p));
        }
        for (int k = 0; k < 4; ++k) {
            const QString status = k + 1 <= step ? QStringLiteral("complete") : QStringLiteral("incomplete");
            connectors[2 * k]->setProperty("status", status);
            connectors[2 * k + 1]->setProperty("status", status);
        }
    }
    if (errorStep >= 0 && errorStep <= 4) {
        stepIcons[errorStep]->setPixmap(picture(icons->stepFailed));
        stepNames[errorStep]->setProperty("status", QStringLiteral("failed"));
    }
    for (DPILabel* name : stepNames)
        repolish(name);
    for (QWidget* c : connectors)
        repolish(c);
}
