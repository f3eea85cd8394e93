#pragma once

#include <QString>
#include <QWidget>

class PlatformButtonRow;

// The converter wizard's first page: five edition buttons through which the
// user picks the world to convert. A choice sets `platform` and `worldPath`
// together and emits `completed`; a cancelled dialog changes nothing. The
// page itself shows no mark of the choice. GUI thread only.
class Step1Widget : public QWidget
{
    Q_OBJECT
public:
    explicit Step1Widget(QWidget* parent = nullptr);

    // Platform value 0 to 4 of the chosen world; -1 while none is chosen.
    int platform = -1;
    // The chosen save file (Xbox 360) or what the world selection dialog
    // returned, unchanged; empty while none is chosen.
    QString worldPath;
    PlatformButtonRow* platformRow;

signals:
    void completed();

public slots:
    void reset();
    void worldChosen(int platform, const QString& path);
};
