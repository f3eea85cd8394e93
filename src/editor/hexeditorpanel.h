#pragma once

// A page that edits one byte array in a hex editor, with a small toolbar:
// overwrite or insert mode, bytes per line, and a close button. The NBT
// editor opens it for an array row: it hands the raw bytes in with
// setData, and on closeRequested takes them back with getData, commits the
// row's edit and deletes the panel. The panel knows nothing of tags.
// GUI thread only.

#include <QByteArray>
#include <QWidget>

class CustomButton;
class CustomComboBox;
class CustomScrollArea;
class NamedSwitcher;
class QHexEdit;

class HexEditorPanel : public QWidget
{
    Q_OBJECT
public:
    explicit HexEditorPanel(QWidget* parent = nullptr);

    QHexEdit* hexEdit = nullptr;
    NamedSwitcher* insertModeSwitcher = nullptr;   // "Overwrite" (0), "Insert" (1)
    CustomComboBox* rowWidthComboBox = nullptr;    // "Auto", "8" … "128"
    CustomButton* closeButton = nullptr;
    CustomScrollArea* scrollStyler = nullptr;      // the bars of hexEdit

signals:
    // The owner reads getData, commits, removes and deletes the panel.
    void closeRequested();

public slots:
    // Shows `data` with the cursor at its start.
    void setData(QByteArray data);
    // The whole current content.
    QByteArray getData();
    void rowWidthComboBox_changed(QString text);
    void insertModeSwitcher_changed(int currentIndex);
    // Pages the vertical bar by about one screen of `lineCount` lines.
    void scrollPageStepAdjusted_handler(int lineCount);
    void closeButton_clicked();
};
