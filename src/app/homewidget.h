#pragma once

#include <QWidget>

class CustomButton;
class DPILabel;

// The home page: "Select an App" above one card per tool. Hovering a card
// shows what the tool does below the cards; clicking it emits
// programSelected with the tool's number (1 NBT Editor, 2 Converter,
// 3 Pruner). GUI thread only.
class HomeWidget : public QWidget
{
    Q_OBJECT
public:
    enum Program { NbtEditor = 1, Converter = 2, Pruner = 3 };

    explicit HomeWidget(QWidget* parent = nullptr);

    // The card of tool `program` (1 to 3), null for any other number.
    CustomButton* card(int program) const;
    DPILabel* titleLabel() const { return m_titleLabel; }
    DPILabel* descriptionLabel() const { return m_descriptionLabel; }

    // The text shown while the card of `program` is hovered; empty for any
    // other number.
    static QString description(int program);

signals:
    void programSelected(int index);

public slots:
    // Only clicks of the cards count; called without a sender it does nothing.
    void handleButtonClicked();
    void handleButtonHovered(bool hovered);

private:
    // The tool number of a card, 0 for anything else.
    int programOf(const QObject* object) const;

    CustomButton* m_cards[3];
    DPILabel* m_titleLabel;
    DPILabel* m_descriptionLabel;
};
