#pragma once

#include <QFont>
#include <QString>

class QAbstractButton;
class QLayout;
class QWidget;

// The interface is laid out in unscaled pixels and scaled at run time by one
// factor: the screen's DPI factor times the user's scale choice. Both factors
// are fixed once by the main window before any widget is built; tests set them
// through setUiScaleFactors. GUI thread only.
//
// Scaled objects carry the dynamic property "DPI_applied" (true), so a tree in
// which nested widgets already scaled themselves is never scaled twice.

// The product of the two factors, multiplied in single precision.
float uiScale();
// A length times uiScale() in whole pixels (truncated).
int scaledPixels(double length);
// A number as style sheets print it (up to six significant digits).
QString cssNumber(double value);
// A length times uiScale() as a style sheet takes it, without and with the
// "px" unit.
QString scaledCss(double length);
QString scaledCssPx(double length);
// The screen's DPI factor alone (logical dpi / 96, never below 1.0 once set).
float dpiScale();
// The user's scale choice alone (1.0 to 2.0).
float userScale();
// Sets both factors. Values are taken as given (the caller clamps).
void setUiScaleFactors(float dpiFactor, float userFactor);

// QFont(family, pointSize, weight, italic) whose pixel size is
// trunc(uiScale() × qRound(pointSize × 4/3)), replacing the point size.
// A weight above 99 is read on the 100–900 scale: 600 and above give
// QFont::Bold (the boldest face the program ships), 100–599 QFont::Normal.
// A weight of -1 keeps the normal weight.
QFont scaledFont(const QString& family, int pointSize, int weight = -1, bool italic = false);

// Sets scaledFont("Lato", pointSize, <the widget's weight>, false) and repaints.
void setScaledFontSize(QWidget* widget, int pointSize);
// Changes only the weight of the widget's font (same reading of weights as
// scaledFont) and repaints.
void setFontWeight(QWidget* widget, int weight);

// Scales geometry (truncated) and contents margins (rounded) once.
void applyDpiToWidget(QWidget* widget);
// Scales spacing (truncated; a negative spacing stays) and contents margins
// (rounded) once.
void applyDpiToLayout(QLayout* layout);
// applyDpiToWidget on every descendant widget in the order found, then
// applyDpiToLayout on every descendant layout. The widget itself is left alone.
void applyDpiToChildren(QWidget* widget);

// Checks or unchecks the button and mirrors the state in the property
// "checked" ("true"/"false") for style-sheet selectors, re-polishing at once.
void setCheckedProperty(QAbstractButton* button, bool checked);

// Maps a weight of the 100–900 scale onto the faces the program ships; any
// other value is returned unchanged.
int shippedFontWeight(int weight);
