#pragma once

#include <QVector>
#include <QWidget>

class SettingsEntryWidget;

// The column of the settings page: the user-facing keys of AppSettings as
// rows of switches, choices and folder fields under the headings "General",
// "NBT Editor", "Converter" and "Pruner", then the "About & Licenses" button.
// The rows show the stored values from construction on; every later change of
// a row writes all rows to the store and syncs it at once (there is no apply
// step). The two debug log rows also emit debugUpdateRequested() after the
// write. GUI thread only.
class AppSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppSettingsWidget(QWidget* parent = nullptr);

    // The rows top to bottom, and the settings key of each.
    const QVector<SettingsEntryWidget*>& rows() const { return m_rows; }
    static QString keyOf(int row);
    // The second sentence of the "Auto Update" row while no update service
    // is set: updates come only through that service.
    static QString noUpdateServiceText();

signals:
    void debugUpdateRequested();

public slots:
    // Puts the stored values into the rows; a choice outside its options shows
    // the first one. Writes nothing.
    void loadSettings();
    // Writes every row's value under its key, then syncs the store.
    void saveSettings();
    // Runs the about box modally on the dialog host.
    void aboutClicked();

private:
    QVector<SettingsEntryWidget*> m_rows;
    bool m_loading = false;
};
