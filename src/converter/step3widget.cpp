#include "converter/step3widget.h"

#include "chunk/versioninfo.h"
#include "converter/conversionoptionswidget.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QVBoxLayout>

Step3Widget::Step3Widget(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("step3Widget"));
    setStyleSheet(QStringLiteral("#step3Widget{background-color: #232830; border-radius: %1px; border: %2px solid "
                                 "#2c323a;}")
                      .arg(n(8 * s), n(s)));
    setFixedWidth(int(680 * s));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* title = new DPILabel(tr("Conversion Options"));
    title->setFont(scaledFont(QStringLiteral("Lato"), 14));
    title->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    layout->addWidget(title, 0, Qt::AlignCenter);

    optionsWidget = new ConversionOptionsWidget;
    layout->addWidget(optionsWidget);

    nextButton = new CustomButton;
    nextButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #43a975; border-radius: %1px;} "
                                             "CustomButton:hover{background-color: #5bc790;border-color: #5bc790;}")
                                  .arg(n(8 * s)));
    nextButton->setText(tr("Next"));
    setScaledFontSize(nextButton, 14);
    nextButton->setTextColor(Qt::white);
    nextButton->setFixedSize(int(160 * s), int(50 * s));
    connect(nextButton, &QAbstractButton::clicked, this, &Step3Widget::nextButton_clicked);
    layout->addWidget(nextButton, 0, Qt::AlignCenter);
}

void Step3Widget::setConversion(int inputPlatform, const QString& inputPath, int outputPlatform,
                                const QString& outputVersion)
{
    this->inputPlatform = inputPlatform;
    this->inputPath = inputPath;
    this->outputPlatform = outputPlatform;
    this->outputVersion = outputVersion;
    // The input's version decides whether the depth fixer has anything to
    // move; only Java Edition and Bedrock worlds can reach below y 0.
    // A console save's summary would need the whole save read: it has none
    // here.
    inputSummary = WorldSummary();
    inputSummaryRead = inputPlatform == EDITION_JAVA || inputPlatform == EDITION_BEDROCK;
    if (inputPlatform == EDITION_JAVA)
        inputSummary = JavaWorld::readSummary(inputPath);
    else if (inputPlatform == EDITION_BEDROCK)
        inputSummary = BedrockWorld::readSummary(inputPath);
    optionsWidget->setConversion(inputPlatform, inputSummary.version,
                                 versionInfoFromName(outputPlatform, outputVersion),
                                 inputSummaryRead ? std::optional<QPoint>(QPoint(inputSummary.spawnX,
                                                                                 inputSummary.spawnZ))
                                                  : std::nullopt);
    if (inputPlatform == outputPlatform) {
        SmallDialog notice(dialogHost(), tr("Experimental Feature"),
                           tr("Converting to the same edition is experimental and is still in development. "
                              "Even more data will be convertible in future updates."),
                           0);
        // Only a notice: the wizard stays on this step whatever the answer.
        notice.exec();
    }
}

void Step3Widget::reset()
{
    optionsWidget->loadOptions();
}

void Step3Widget::nextButton_clicked()
{
    emit completed();
}
