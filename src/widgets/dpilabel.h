#pragma once

#include <QLabel>

// A plain label that style sheets select by the type selector "DPILabel".
class DPILabel : public QLabel
{
    Q_OBJECT
public:
    explicit DPILabel(QWidget* parent = nullptr) : QLabel(parent) {}
    explicit DPILabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {}
};
