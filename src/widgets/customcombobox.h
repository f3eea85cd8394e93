#pragma once

#include <QColor>
#include <QComboBox>

// The program's dark drop-down list: scaled Lato, a plain list popup, the
// triangle arrow of the icon set. GUI thread only.
class CustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget* parent = nullptr);

    // Box and items take the colour; the hovered item is 15 % lighter.
    void setBackgroundColor(const QColor& color);

    // The sheet for a box colour, an item colour and a hovered-item colour.
    static QString sheet(const QString& box, const QString& item, const QString& hover);
};
