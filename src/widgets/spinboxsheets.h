#pragma once

#include <QString>

// Style sheets of the labelled spin boxes. `border` is the border colour:
// "#2c323a" unfocused, "#228bf6" focused. Numbers are scaled by uiScale().
namespace SpinBoxSheets {

// The name label in front of a box (left corners rounded, no right border).
QString label(const QString& border);
// The name label after setNameWidth: fixed width, centred text, no padding.
QString fixedWidthLabel(const QString& border);
// A box whose left edge joins its label. `selector` is the box's class name.
QString leftOpenBox(const QString& selector, const QString& border);
// An integer box without a label, rounded on all four corners.
QString roundedBox(const QString& border);

} // namespace SpinBoxSheets
