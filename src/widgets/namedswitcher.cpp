#include "widgets/namedswitcher.h"

#include "widgets/custombutton.h"
#include "widgets/uiscale.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVariant>

NamedSwitcher::NamedSwitcher(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(this, &NamedSwitcher::currentIndexChanged, this, &NamedSwitcher::updateOptions);
}

void NamedSwitcher::startIfEmpty()
{
    // Before the new button exists: the first option of an empty switcher is current.
    if (m_currentIndex == -1 && m_options.isEmpty()) {
        m_currentIndex = 0;
        emit currentIndexChanged(0);
        updateOptions();
    }
}

void NamedSwitcher::appendOption(CustomButton* button)
{
    m_layout->addWidget(button, 0);
    m_options.append(button);
    connect(button, &QAbstractButton::clicked, this, &NamedSwitcher::option_clicked);
    updateOptions();
}

void NamedSwitcher::addOption(const QString& text)
{
    startIfEmpty();
    auto* button = new CustomButton(this);
    button->setText(text);
    button->setCheckable(true);
    button->setColor(m_color);
    button->update();
    setScaledFontSize(button, m_fontSize);
    appendOption(button);
}

void NamedSwitcher::addIconOption(const QSize& iconSize, const QPixmap& normal, const QPixmap& hover)
{
    startIfEmpty();
    auto* button = new CustomButton(this);
    button->setText(QString());
    button->setCheckable(true);
    button->setColor(m_color);
    button->setPixmap(normal);
    button->setHoverPixmap(hover);
    button->setIconSize(iconSize);
    button->setTextVisible(false);
    setScaledFontSize(button, m_fontSize);
    appendOption(button);
}

void NamedSwitcher::setCurrentIndex(int index)
{
    m_currentIndex = index;
    emit currentIndexChanged(index);
    updateOptions();
}

void NamedSwitcher::option_clicked()
{
    const int index = m_options.indexOf(qobject_cast<CustomButton*>(sender()));
    if (index < 0)
        return;
    m_currentIndex = index;
    emit currentIndexChanged(index);
    updateOptions();
}

void NamedSwitcher::updateOptions()
{
    const QString yes = QStringLiteral("true");
    const QString no = QStringLiteral("false");
    for (int i = 0; i < m_options.size(); ++i) {
        CustomButton* button = m_options.at(i);
        button->setProperty("transparent", yes);
        button->setChecked(false);
        button->setProperty("checked", no);
        button->style()->polish(button);
        button->update();
        if (i == m_currentIndex) {
            button->setChecked(true);
            button->setProperty("checked", yes);
            button->style()->polish(button);
            button->update();
            button->setProperty("transparent", no);
        }
        button->style()->polish(button);
    }
}

void NamedSwitcher::setFontSize(int size)
{
    m_fontSize = size;
    for (CustomButton* button : findChildren<CustomButton*>()) {
        button->setFont(scaledFont(QStringLiteral("Lato"), size, button->font().weight(), false));
        button->update();
    }
}

void NamedSwitcher::setColor(const QColor& color)
{
    m_color = color;
    for (CustomButton* button : findChildren<CustomButton*>())
        button->setColor(color);
}
