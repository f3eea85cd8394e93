#pragma once

#include "world/worldsummary.h"

#include <QString>
#include <QWidget>

class ConversionOptionsWidget;
class CustomButton;

// The converter wizard's options step: hosts the options page, keeps a copy
// of the request chosen on the two earlier steps and emits `completed` when
// the user presses Next. The four request values mean something only after
// setConversion ran. GUI thread only.
class Step3Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Step3Widget(QWidget* parent = nullptr);

    // Stores the request. When input and output are the same edition, shows
    // the experimental-feature notice and returns once it is closed (a nested
    // event loop runs meanwhile).
    void setConversion(int inputPlatform, const QString& inputPath, int outputPlatform,
                       const QString& outputVersion);

    int inputPlatform = 0;
    QString inputPath;
    // The input's level.dat as setConversion read it (Java Edition and
    // Bedrock only; inputSummaryRead says whether it was).
    WorldSummary inputSummary;
    bool inputSummaryRead = false;
    int outputPlatform = 0;
    QString outputVersion;
    ConversionOptionsWidget* optionsWidget;
    CustomButton* nextButton;

signals:
    void completed();

public slots:
    // Reloads the options; the request values stay until the next setConversion.
    void reset();
    void nextButton_clicked();
};
