#pragma once

// One UI instance per window: everything that is per window lives here (its id and kinds, the
// boot arguments, the registry, the scheduler, the host's interfaces for its window, its tasks).
// Nothing per window is a C++ static.

#include "registry.h"
#include "scheduler.h"
#include "task.h"
#include "window_kind.h"

#include <bridge_instance.h>
#include <host_services.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class UiInstance
{
public:
    // Tests share one virtual-time scheduler between instances; the App gives each its own Qt one.
    UiInstance(host::HostServices& host, std::shared_ptr<Scheduler> scheduler);
    UiInstance(const UiInstance&) = delete;
    UiInstance& operator=(const UiInstance&) = delete;
    ~UiInstance();

    host::HostServices& host() { return m_host; }
    Scheduler& scheduler() { return *m_scheduler; }
    Registry& registry() { return m_registry; }

    // Launch facts, set once by the entry before anything else of the window runs.
    std::vector<std::string> bootArgs;
    // The multi-window id; none in the main, connection-manager, install and update windows.
    std::optional<int> windowId;
    std::optional<WindowType> windowType;
    std::optional<DesktopType> desktopType;
    // The kind text given to the core binding ("main", "cm", "remote", ...).
    std::string appType;

    // The top-level widget, made on first use; the instance owns it.
    QWidget* window();
    bool hasWindow() const { return m_window != nullptr; }
    host::MainWindowControl& mainWindowControl();
    host::MethodChannel& hostChannel();
    host::MethodChannel& toolbarPanelChannel();
    // Gives the window to the multi-window facility under `facilityId` (0 for the main window);
    // it is taken back when the instance ends.
    void attachWindow(int facilityId);
    // Keeps a listener of this window's events for the instance's life; dropped first at its end,
    // so no event reaches a listener of a half-destroyed instance.
    void keepListener(host::ListenerHandle handle) { m_listeners.push_back(std::move(handle)); }

    // Detached work of this window; destroyed unresumed with the instance. False when the instance
    // is ending (its teardown included) and took no task.
    bool spawn(Task<void> task, const char* what = "task");
    DelayAwaiter delay(std::int64_t ms) { return DelayAwaiter(*m_scheduler, ms); }

    // The bridge's context of this instance, made on first use; its ports close with the instance.
    // Its executor is the scheduler when that is one (virtual time in tests), else the Qt loop.
    bridge::BridgeInstance& bridgeInstance();

    // Asks the owner to end this instance; the owner destroys it after the current work, and its
    // window closes with it.
    void end();
    bool ending() const { return m_ending; }
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

private:
    host::HostServices& m_host;
    std::shared_ptr<Scheduler> m_scheduler;
    Registry m_registry;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<host::MainWindowControl> m_mainWindowControl;
    std::unique_ptr<host::MethodChannel> m_hostChannel;
    std::unique_ptr<host::MethodChannel> m_toolbarPanelChannel;
    std::unique_ptr<bridge::BridgeInstance> m_bridge;
    std::optional<int> m_attachedId;
    std::vector<host::ListenerHandle> m_listeners;
    std::function<void()> m_onEnd;
    bool m_ending = false;
    TaskSet m_tasks;
};

} // namespace ui
