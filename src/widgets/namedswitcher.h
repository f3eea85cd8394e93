#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

class CustomButton;
class QHBoxLayout;

// A segmented control: a row of checkable buttons of which exactly one is
// current (checked, "transparent" = "false"); every other option carries
// "transparent" = "true". Options are only ever added. The first option added
// to an empty switcher becomes current. GUI thread only.
class NamedSwitcher : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex)
public:
    explicit NamedSwitcher(QWidget* parent = nullptr);

    void addOption(const QString& text);
    void addIconOption(const QSize& iconSize, const QPixmap& normal, const QPixmap& hover);

    // -1 while there is no option. An index outside the list leaves no option checked.
    int currentIndex() const { return m_currentIndex; }
    // Stores the index without a range check and always emits currentIndexChanged.
    void setCurrentIndex(int index);

    const QList<CustomButton*>& options() const { return m_options; }
    int fontSize() const { return m_fontSize; }
    QColor color() const { return m_color; }
    // Point size of every option's text (scaled Lato, weight kept).
    void setFontSize(int size);
    // Text colour of every option.
    void setColor(const QColor& color);

signals:
    void currentIndexChanged(int index);

public slots:
    void updateOptions();
    void option_clicked();

private:
    void startIfEmpty();
    void appendOption(CustomButton* button);

    QHBoxLayout* m_layout;
    int m_currentIndex = -1;
    QList<CustomButton*> m_options;
    int m_fontSize = 10;
    QColor m_color = QColor(0xbf, 0xbf, 0xbf);
};
