#pragma once

#include <QObject>

class QWidget;

// Spin boxes, combo boxes and sliders take the mouse wheel only once the user
// has given them the focus (a click, Tab): a wheel turned over one without
// the focus goes on to the widgets below it, so that a page or a list that
// scrolls moves past the controls it holds instead of changing their values.
// They get Qt::StrongFocus in place of Qt::WheelFocus, so that the wheel
// never gives them the focus either.
//
// Installed once on the application, it applies to every such widget there
// is and will be. Scroll bars keep the wheel. GUI thread only.
class WheelGuard : public QObject
{
    Q_OBJECT
public:
    // Installs the guard on the application, once: later calls do nothing.
    // REQUIRES: the QApplication exists.
    static void install();

    // Whether `widget` is of a kind the guard looks after.
    static bool isGuarded(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent);
    static void takeFocusPolicy(QWidget* widget);
};
