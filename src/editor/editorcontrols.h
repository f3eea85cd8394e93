#pragma once

#include <QString>

class CustomButton;

// Small controls the editor's panels share. GUI thread only.

// The rich-text tool tip of the editor's buttons: the name in bold Lato 10 pt
// on one line.
QString editorToolTip(const QString& name);

// The close button at the right end of a panel's header: the find-close
// picture drawn at `pictureSide` pixels, a `side` x `side` button (both
// already scaled by the caller), darker on hover, tool tip "Close". Owned by
// whoever adds it to a layout.
CustomButton* makePanelCloseButton(int side, int pictureSide);
