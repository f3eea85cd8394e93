#pragma once

#include <QString>

// The style sheet of the program's dark pop-up menus: a dark panel with
// rounded items that light up under the pointer and thin separators, all
// lengths times uiScale(). Menus differ only in the left padding of their
// items (room for icons), whether items paint a transparent background, and
// whether a rule places the icons.
struct MenuStyleSheet
{
    double itemPaddingLeft = 10;
    bool transparentItems = false;
    // Above 0: a QMenu::icon rule with this left padding.
    double iconPaddingLeft = 0;

    QString build() const;
};
