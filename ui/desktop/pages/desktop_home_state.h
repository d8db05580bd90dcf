#pragma once

// The home page's state, the main window's non-visual work for as long as the window lives: at
// start it listens to online states, starts a stopped service, registers the main window's
// method handler, listens to links and sizes the window; once a second it keeps the page's
// status (own ID, the core's last error, the stopped-service flag, readiness, the video
// connection count, pending permissions) in step with the core and refreshes recent peers,
// online states and devices on slower cycles. The home page's view reaches it through hooks.

#include <rx.h>
#include <scheduler.h>
#include <task.h>
#include <ui_instance.h>
#include <window_listeners.h>

#include <nlohmann/json.hpp>

#include <formatted_line_edit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ui {

// What the home page's view does for the state; an empty hook does nothing (and a missing
// `isMounted` counts as mounted).
struct HomePageHooks
{
    std::function<Task<void>()> loadRecentPeers;
    std::function<Task<void>()> queryOnlines;
    // Copies the online states into the shown peers.
    std::function<void(const std::map<std::string, bool>& onlines)> applyOnline;
    std::function<void()> updateWindowSize;
    std::function<void()> rebuild;
    std::function<bool()> isMounted;
};

class DesktopHomeState
{
public:
    static constexpr std::int64_t kPeriodMs = 1000;
    static constexpr int kRecentPeersEvery = 5, kOnlinesEvery = 15, kDevicesEvery = 30;
    static constexpr double kMinWidth = 1200, kMinHeight = 760;
    static constexpr double kResizedWidth = 1280, kResizedHeight = 820;
    // The tag of the online handler and of the stopped-service flag in the registry.
    static constexpr const char* kEventTag = "varno home";
    static constexpr const char* kStopServiceTag = "stop-service";

    // Runs the start-up.
    DesktopHomeState(UiInstance& instance, HomePageHooks hooks);
    // Tears down unless dispose already did.
    ~DesktopHomeState();
    DesktopHomeState(const DesktopHomeState&) = delete;
    DesktopHomeState& operator=(const DesktopHomeState&) = delete;

    void dispose();
    bool disposed() const { return !*m_alive; }

    // The event "callback_query_onlines": "onlines" and "offlines", comma-separated ids.
    void onOnlines(const nlohmann::ordered_json& event);
    // One run of the periodic task, as the timer starts it.
    Task<void> periodicRun();

    // Until the devices model lands: what a device pull does (nothing but a debug line).
    std::function<void()> pullDevices;

    std::string lastErrorText;
    // Mirrors the option "stop-service"; registered under that tag while the page lives.
    std::shared_ptr<Rx<bool>> serviceStopped = std::make_shared<Rx<bool>>(false);
    bool screenRecordingRequested = false;
    bool serviceNotReady = false;
    bool accessibilityRequested = false;
    bool inputMonitoringRequested = false;
    bool installCardClosed = false;
    // The pointer is over the classic pane's settings icon.
    Rx<bool> settingsHover{false};
    // The connect field the view shows; the state owns it and disposes it first.
    std::unique_ptr<FormattedLineEdit> connectField = std::make_unique<FormattedLineEdit>();
    // Runs that passed their refresh checks; never reset.
    int tickCount() const { return m_tick; }
    const std::map<std::string, bool>& onlineStates() const { return m_onlines; }

private:
    void startUp();
    Task<void> startStoppedService();
    void rebuild();
    bool mounted() const;
    // The main window's sizing after its first frame.
    void afterFirstFrame(std::function<void()> work);
    void sizeWindow();

    UiInstance& m_instance;
    HomePageHooks m_hooks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TimerHandle m_timer;
    host::ListenerHandle m_links;
    int m_tick = 0;
    std::map<std::string, bool> m_onlines;
};

} // namespace ui
