#pragma once

class QWidget;

// The widget that dialogs centre on when their caller has no better parent:
// the main window registers itself once it exists. Code below the main
// window asks here instead of reaching for the main window. GUI thread only.
// The registry does not own the host and forgets it when it is destroyed.
void setDialogHost(QWidget* host);
// The registered host, or null when none is registered (or it is gone).
QWidget* dialogHost();
