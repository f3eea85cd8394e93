#pragma once

class QLabel;
class QString;
class QWidget;

// The quiet centred line that stands in an empty list or pane and says why
// it is empty (plain text, wrapped, grey on the page's own background).
// The caller sets its margins and whether it lets clicks through.
// GUI thread only; the label belongs to `parent` (or to whoever adds it).
QLabel* makeHintLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);
