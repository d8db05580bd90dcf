#pragma once

// The frame of every tabbed window: the title-bar area (room for the system window buttons, the
// tab strip, the hidden-tab drop-down and the tail) over a page view that shows the selected
// tab's page. It keeps `StateGlobal`'s window flags current, saves the window frame on moves and
// resizes, and decides what closing the window does: a main-like window hides (leaving full
// screen first), a session window may refuse, then clears its tabs, hides and tells window 0.

#include "mac_title_area.h"
#include "tab_strip.h"

#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>
#include <window_types.h>

#include <QColor>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace ui {

struct DesktopTabOptions
{
    DesktopTabController* controller = nullptr;
    bool showMaximize = true;
    std::function<QWidget*(QWidget* pageView)> pageViewBuilder;
    TabMenuBuilder tabMenuBuilder;
    QWidget* tail = nullptr;
    // Asked before a session window closes; false keeps it open.
    std::function<Task<bool>()> onWindowCloseButton;
    TabLabelGetter labelGetter;
    double maxLabelWidth = 200;
    // The selected pill's outline.
    std::optional<QColor> selectedBorderColor;
    TabDecorator tabDecorator;
};

// Fills a widget with one colour (the bar, its divider, the black behind remote pages).
class BackgroundFill;

class DesktopTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::int64_t kMaximizeCheckMs = 500;
    static constexpr std::int64_t kClosePollMs = 30;
    static constexpr int kClosePollTicks = 30;
    static constexpr std::int64_t kAfterPollMs = 700;

    DesktopTab(UiInstance& instance, DesktopTabOptions options, QWidget* parent = nullptr);
    ~DesktopTab() override;

    // `DesktopTab.tablabelGetter`: the peer's display label from its id and stored alias.
    static std::string tablabelGetter(UiInstance& instance, const std::string& peerId);

    // The controller is `main`, `cm` or `install`: the process's own window.
    bool mainLike() const;
    // One tab in a `main` or `install` controller.
    bool hideSingle() const;
    void onWindowEvent(host::WindowEvent event);
    // A tap on a title area: two within the system's double-click time toggle maximize.
    void onTitleTap();

    QWidget* titleArea() const { return m_titleArea; }
    TabStrip* strip() const { return m_strip; }
    WindowActionPanel* actionPanel() const { return m_actions; }
    QStackedWidget* pageView() const { return m_pages; }
    bool closePollRunning() const { return m_closePoll.active(); }

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutTitleArea();
    void syncPages();
    void titleStyleSync();
    void saveFrame(bool flush);
    Task<void> closeProcedure();
    void runClosePoll(std::function<bool()> stillFullScreen, std::function<void()> finalStep);
    void sessionFinalStep();
    void setMaximized(bool value);

    UiInstance& m_instance;
    DesktopTabOptions m_options;
    DesktopTabController& m_controller;
    QWidget* m_titleArea;
    BackgroundFill* m_titleFill;
    QWidget* m_bar;
    QWidget* m_buttonRoom;
    QWidget* m_filler;
    QWidget* m_divider;
    BackgroundFill* m_dividerFill;
    TabStrip* m_strip;
    WindowActionPanel* m_actions;
    QStackedWidget* m_pages;
    std::vector<QPointer<QWidget>> m_pageCache;
    TimerHandle m_closePoll;
    TimerHandle m_afterPoll;
    TimerHandle m_maximizeCheck;
    int m_pollTicks = 0;
    std::vector<host::ListenerHandle> m_listeners;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The window helpers, through the main-window control for a main-like window, else the
// multi-window facility with this window's id.
void startDragging(UiInstance& instance, bool mainLike);
void setMovable(UiInstance& instance, bool mainLike);
Task<bool> toggleMaximize(UiInstance& instance, bool mainLike);
// The double-click handler of every title area: a tap within the system's double-click time of
// the previous one, on any title area of the process, toggles maximize.
void onTitleAreaTap(UiInstance& instance, bool mainLike);

// "Disconnect all devices?" with "Confirm before closing multiple tabs"; OK stores the box in
// "enable-confirm-closing-tabs".
Task<bool> closeConfirmDialog(UiInstance& instance);

} // namespace ui
