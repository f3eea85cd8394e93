#pragma once

#include "widgets/framelessdialog.h"

#include <QTimer>

class DPILabel;
class LoadingAnimation3;

// The modal box shown while a long file operation runs. It stays invisible
// (window opacity 0) for its first 500 ms, so an operation that ends sooner
// shows nothing; built hidden, it never becomes visible but still blocks
// input while it runs modally. The caller closes it when the work is done.
// GUI thread only.
class WaitDialog : public FramelessDialog
{
    Q_OBJECT
public:
    WaitDialog(QWidget* parent, bool hidden, const QString& text, const QString& titleBarTitle = QString(),
               const QString& titleBarIcon = QString(), bool resizable = false);

    DPILabel* textLabel;
    DPILabel* pleaseWaitLabel;
    LoadingAnimation3* animation;

    // The 500 ms timer after which the dialog becomes visible.
    QTimer* revealTimer() { return &m_timer; }

public slots:
    void timerTimedOut();

private:
    QTimer m_timer;
    bool m_hidden;
};
