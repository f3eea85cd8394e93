#pragma once

#include <QString>

// Plain-text access to the system clipboard (QClipboard::Clipboard), shared by
// the hex editor and the NBT editor's copy and paste. GUI thread only.

// Puts text on the clipboard. False without a QGuiApplication, off the GUI
// thread, or when the clipboard does not read the same text back afterwards.
bool setClipboardText(const QString& text);

// The clipboard's text; empty when it holds none or cannot be reached.
QString clipboardText();

// Test seam: while set, setClipboardText leaves the clipboard alone and
// returns false, as a clipboard that refuses the text would. Off by default.
void setClipboardWriteFailing(bool failing);
