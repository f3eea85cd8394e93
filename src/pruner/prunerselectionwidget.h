#pragma once

#include <QString>
#include <QWidget>

class DPILabel;
class PlatformButtonRow;

// The pruner page's chooser while no workspace is open: the title "Select a
// World to Prune" over the five edition buttons. A chosen world is announced
// by worldSelected; the chooser opens and reads nothing itself, and a
// cancelled dialog announces nothing. GUI thread only.
class PrunerSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PrunerSelectionWidget(QWidget* parent = nullptr);

    DPILabel* titleLabel;
    // The buttons and their dialogs; tests answer the world dialog through
    // its runWorldDialog.
    PlatformButtonRow* platformRow;

signals:
    // platform: 0 to 4 (Java, Bedrock, Xbox 360, PlayStation 3, Wii U).
    void worldSelected(int platform, const QString& path);
};
