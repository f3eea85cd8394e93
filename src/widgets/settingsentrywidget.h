#pragma once

#include <QWidget>

class NamedSwitcher;
class QLineEdit;
class Switcher;

// One row of the settings page: a title, a word-wrapped description and one
// control chosen by the type: 0 a Switcher before the title, 1 a
// NamedSwitcher, 2 a read-only folder field with a "Browse..." button; any
// other type has no control. The row relays its control's changes; pages read
// and write the value through the control member of the row's type (the
// other two stay null). GUI thread only.
class SettingsEntryWidget : public QWidget
{
    Q_OBJECT
public:
    SettingsEntryWidget(const QString& title, const QString& description, int type, QWidget* parent = nullptr);

    int entryType() const { return m_entryType; }

    NamedSwitcher* namedSwitcher = nullptr;
    Switcher* switcher = nullptr;
    QLineEdit* lineEdit = nullptr;

    // The sheets of the row's controls (scaled numbers included).
    static QString namedSwitcherSheet();
    static QString folderFieldSheet();
    static QString browseButtonSheet();

signals:
    void toggled(bool checked);
    void indexChanged(int index);
    void updated();

public slots:
    // Asks for a folder; a cancelled dialog changes nothing.
    void browse_clicked();

private:
    int m_entryType;
};
