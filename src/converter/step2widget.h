#pragma once

#include <QString>
#include <QWidget>

class CustomButton;
class CustomComboBox;

// The converter wizard's second page: the output edition as five checkable
// buttons, each over the list of game versions the converter writes for it,
// and Next. `platform` and `version` hold the choice; `version` is the list
// entry's text unchanged ("1.20.5 (Latest)", "TU68"), which the conversion
// later maps to a version number through versionInfoFromName. Picking an
// entry of a list chooses that list's edition as its button does. GUI
// thread only.
class Step2Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Step2Widget(QWidget* parent = nullptr);

    // The entries of an edition's list (0 to 4), newest first; empty for any
    // other index.
    static QStringList versionEntries(int platform);

    // 0 to 4; -1 while none is chosen.
    int platform = -1;
    // Empty while none is chosen.
    QString version;
    CustomButton* platformButtons[5];
    CustomComboBox* versionLists[5];
    CustomButton* nextButton;

signals:
    void completed();

public slots:
    void reset();
    void platformChanged();
    void versionChanged();
    void nextButton_clicked();

private:
    // Checks edition `edition` (0 to 4) alone and takes its list's entry.
    void chooseEdition(int edition);
};
