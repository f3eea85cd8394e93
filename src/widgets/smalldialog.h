#pragma once

#include "widgets/framelessdialog.h"

#include <QPointer>

class DPILabel;
class QPushButton;

// The confirmation and error box: a title, a message and up to three
// buttons. exec() returns the index of the button pressed. Closed any other
// way (Escape, the window's close) it answers as a dismissal: 0 for a
// message (type 0), 1 ("No") for a yes/no question (type 1), 2 ("Cancel")
// for a question with three answers (type 2). Title and message show as
// plain text. GUI thread only.
class SmallDialog : public FramelessDialog
{
    Q_OBJECT
public:
    // type 0: "Ok"; 1: "Yes" and "No"; any other: "Ok", "No" and "Cancel".
    // Centres on parent (pass dialogHost()), or on the primary screen without one.
    SmallDialog(QWidget* parent, const QString& title, const QString& message, int type,
                const QString& titleBarTitle = QString(), const QString& titleBarIcon = QString(),
                bool resizable = false);

    DPILabel* titleLabel;
    DPILabel* messageLabel;
    QPushButton* button1;
    QPushButton* button2;
    QPushButton* button3;

    // The code a dismissal returns for this dialog's type.
    int dismissalCode() const { return m_dismissalCode; }

    // Grows the box so that the whole message shows, for a message that
    // may be longer than the box is made for (a list, a path): wider where
    // one word (a path) is longer than a line, as far as the screen allows,
    // then taller for the lines it wraps to. The box never shrinks and stays
    // centred where it was put.
    void fitMessage();

public slots:
    void button1_clicked();
    void button2_clicked();
    void button3_clicked();
    void reject() override;

private:
    int m_dismissalCode = 0;
    QPointer<QWidget> m_centreOn;
};
