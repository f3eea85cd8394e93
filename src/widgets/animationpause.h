#pragma once

class QAbstractAnimation;
class QWidget;

// Pauses `animation` while `widget` is hidden and resumes it where it
// stopped when the widget is shown again. The watcher is a child of the
// widget; the animation must outlive the widget's show and hide events (it
// usually belongs to the widget). GUI thread only.
void pauseWhileHidden(QWidget* widget, QAbstractAnimation* animation);
