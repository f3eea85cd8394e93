#pragma once

#include <QWidget>

class CustomButton;
class DPILabel;

// The strip across the top of the converter page: the five wizard steps
// "INPUT", "OUTPUT", "OPTIONS", "CONVERT" and "SAVE" as icons joined by
// connector lines, each with its name below, and a back and a next arrow at
// the ends. It keeps only its own display state and redraws from it; the
// arrows' clicks are passed on as prevRequested / nextRequested.
//
// Style sheets see the state through the dynamic property "status" of each
// name label ("incomplete", "in_progress", "complete", "failed") and each
// connector ("incomplete", "complete"). GUI thread only.
class StepsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StepsWidget(QWidget* parent = nullptr);

    // Index k: step k's icon and name.
    DPILabel* stepIcons[5];
    DPILabel* stepNames[5];
    // Two halves per gap: 2k is the right half in step k's cell, 2k + 1 the
    // left half in step k + 1's cell.
    QWidget* connectors[8];
    CustomButton* prevButton;
    CustomButton* nextButton;

signals:
    void prevRequested();
    void nextRequested();

public slots:
    // 0 to 5 (5: finished, every step complete). Reaching 2 records 3 as
    // reached, so the next arrow can lead from "OPTIONS" to "CONVERT".
    void setStep(int step);
    int getStep();
    void setCanGoBack(bool canGoBack);
    // The step (0 to 4) drawn as failed; stays until reset.
    void setErrorStep(int step);
    void reset();
    void prevButton_clicked();
    void nextButton_clicked();

private:
    void updateSteps();

    int step = 0;
    int reachedStep = 0;
    bool canGoBack = true;
    int errorStep = -1;
};
