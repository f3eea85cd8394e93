#pragma once

#include <QString>

// The typefaces the program ships in its resources: Lato Regular, Italic and
// Bold for the interface, and DejaVu Sans Mono for fixed-pitch text. The
// monospace family that pages ask for by the names "Lucida Console" and
// "Courier" is mapped onto DejaVu Sans Mono.
//
// Adds the shipped fonts to the application font database and installs the
// substitutions. A font that fails to load is skipped. Returns how many of the
// four were added. Needs a QGuiApplication; call once, on the GUI thread,
// before the first window is built.
int addApplicationFonts();

// The family that the shipped monospace file provides.
QString monospaceFamily();
