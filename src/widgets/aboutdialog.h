#pragma once

#include "widgets/framelessdialog.h"

class DPILabel;
class QLabel;
class QPlainTextEdit;

// The about box: the logo, the product name with its version, the legal
// notices and a read-only box with the licence texts of the components the
// program is built with. Centres on the parent (dialogHost() as a rule), or
// on the primary screen without one. GUI thread only.
class AboutDialog : public FramelessDialog
{
    Q_OBJECT
public:
    // licensesPath: the licence texts (UTF-8); a file that cannot be read
    // leaves the box empty.
    explicit AboutDialog(QWidget* parent,
                         const QString& licensesPath = QStringLiteral(":/extra/licenses.txt"));

    // The licence box's height: 300 scaled pixels, less when the dialog
    // would not fit `availableHeight` (its screen's, less a margin) with the
    // `rest` of its height, never below 120 scaled pixels (the box scrolls).
    static int licenceBoxHeight(int availableHeight, int rest, float scale);

    QLabel* logoLabel;
    DPILabel* textLabel;
    QPlainTextEdit* licensesBox;
};
