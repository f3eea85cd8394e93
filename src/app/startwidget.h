#pragma once

#include <QWidget>

class DiscordPresence;
class HomeWidget;
class LoadingWidget;
class ResizeableStackedWidget;

// The start page: the loading page while the start-up tasks run, then either
// the home page (fading in) or, when "config/defaultTab" names a tool, that
// tool straight away. tabChosen(tab) asks the window for a tool: 1 NBT
// Editor, 2 Converter, 3 Pruner; a stored number outside 1 to 3 is passed on
// as it is. Building the page starts the first start-up task.
//
// GUI thread only.
class StartWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StartWidget(QWidget* parent = nullptr);

    ResizeableStackedWidget* stack() const { return m_stack; }
    LoadingWidget* loadingWidget() const { return m_loadingWidget; }
    HomeWidget* homeWidget() const { return m_homeWidget; }

    // Where the home page reports what the user is doing;
    // DiscordPresence::instance() unless set. Not owned.
    void setPresence(DiscordPresence* presence) { m_presence = presence; }

signals:
    void tabChosen(int tab);

public slots:
    void handleProgramSelected(int index);
    void handleHomeWidgetRequested();

private:
    ResizeableStackedWidget* m_stack;
    LoadingWidget* m_loadingWidget;
    HomeWidget* m_homeWidget;
    DiscordPresence* m_presence = nullptr;
};
