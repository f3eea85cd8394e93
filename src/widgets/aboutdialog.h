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

    QLabel* logoLabel;
    DPILabel* textLabel;
    QPlainTextEdit* licensesBox;
};
