#pragma once

#include "chunk/conversionoptions.h"
#include "conversion/errorstatus.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class ConverterWorkspace;
class CustomButton;
class DPILabel;
class QGridLayout;

// The converter wizard's last page: a summary of the request (input edition,
// an arrow, output edition and version), the ready panel with "Start
// Conversion", and once started the conversion monitor page, built in this
// page's monitor frame from the request the wizard handed over. The monitor
// page's outcome is passed on as this page's signals.
//
// At most one monitor page exists at a time. It lives from "Start
// Conversion" until a failed or stopped conversion, or until reset; it is
// always destroyed from the event loop, since a failure reaches this page
// while the monitor page is still inside its own signal. GUI thread only.
class Step4Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Step4Widget(QWidget* parent = nullptr);
    ~Step4Widget() override;

    // The request: platforms are edition indices 0 to 4, the version the
    // text of the output step's list entry; the options are copied.
    void setConversionRequest(int inputPlatform, const QString& inputPath, int outputPlatform,
                              const QString& outputVersion, const ConversionOptions& options);

    DPILabel* inputPicture;
    DPILabel* outputPicture;
    DPILabel* inputEdition;
    DPILabel* outputEdition;
    DPILabel* inputDetail;
    DPILabel* outputDetail;
    QWidget* monitorFrame;
    QGridLayout* monitorLayout;
    QWidget* readyPanel;
    DPILabel* statusLabel;
    QWidget* statusBar;
    CustomButton* startButton;
    CustomButton* startOverButton;

    int inputPlatform = 0;
    QString inputPath;
    int outputPlatform = 1;
    QString outputVersion;
    ConversionOptions options;
    // The running or finished conversion; null when there is none.
    ConverterWorkspace* workspace = nullptr;

signals:
    void conversionStarted();
    void conversionStopped();
    void startOverRequested();
    void switchedToSaveModeRequested();
    void worldSaved();

public slots:
    void reset();
    void startButton_clicked();
    void startOverButton_clicked();
    // The finished conversion's page asked for the same conversion again
    // with the other centre: the request keeps every other choice, the old
    // page goes and a new conversion starts.
    void convertAgain(bool centreOnSpawn);
    void conversionFinishedHandler(ErrorStatus status);
    void switchedToSaveModeHandler();
    void worldSavedHandler();

private:
    QVBoxLayout* buildPlatformColumn(DPILabel*& picture, DPILabel*& edition, DPILabel*& detail, int platform,
                                     const QString& detailText);
    void showPlatform(DPILabel* picture, DPILabel* edition, int platform);
    // Takes the monitor page off this page and deletes it from the event loop.
    void discardWorkspace();
};
