#pragma once

// The registry of session windows, kept by the main window (window 0): one list of window ids per
// kind, which windows are shown and which hidden and reusable, and the callbacks run when that
// changes. It routes every new session to a window that already shows the peer, a window of its
// kind (as a tab), a reused hidden window or a new one. In other windows it is used for `call`
// towards window 0. One per instance (`tarnwickWinManager`).

#include <remote_window_coords.h>
#include <task.h>
#include <ui_instance.h>
#include <window_kind.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

using LaunchJson = nlohmann::ordered_json;
// The reply of a call; none when no window was called or it gave no reply.
using MultiWindowCallResult = std::optional<nlohmann::ordered_json>;

// The options a new session carries; a missing one is not written (or written as null where the
// launch JSON always has the key).
struct SessionOptions
{
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
    std::optional<std::string> connToken;
};

// A local screen, edges in logical pixels ("screen_rect").
struct ScreenRect
{
    double l = 0, t = 0, r = 0, b = 0;
};

class TarnwickMultiWindowManager
{
public:
    static constexpr double kBaseWidth = 1280, kBaseHeight = 720, kGrowthPerId = 20;

    explicit TarnwickMultiWindowManager(UiInstance& instance)
        : m_instance(instance)
    {}

    std::set<int> inactiveWindows;
    std::set<int> activeWindows;
    // Run after every change of the two sets, each awaited, in order.
    std::vector<std::function<Task<void>()>> windowActiveCallbacks;
    std::vector<int> remoteDesktopWindows;
    std::vector<int> fileTransferWindows;
    std::vector<int> viewCameraWindows;
    std::vector<int> portForwardWindows;
    std::vector<int> terminalWindows;

    // The kind's windows: {0} for Main, none for Unknown.
    std::vector<int> findWindowsByType(WindowType type) const;

    // The first shown window of the kind, else its first window; none called for a kind without.
    Task<MultiWindowCallResult> call(WindowType type, std::string method, nlohmann::ordered_json argument);

    Task<void> registerActiveWindow(int windowId);
    // Window 0 is never put among the hidden windows.
    Task<void> unregisterActiveWindow(int windowId);

    Task<void> newFileTransfer(std::string peerId, SessionOptions options = {});
    Task<void> newViewCamera(std::string peerId, SessionOptions options = {});
    Task<void> newPortForward(std::string peerId, bool isRDP, SessionOptions options = {});
    Task<void> newTerminal(std::string peerId, SessionOptions options = {});
    Task<void> newSession(WindowType type, std::string method, std::string peerId, SessionOptions options,
                          std::optional<bool> isRDP = std::nullopt);
    Task<void> newSessionWindow(WindowType type, std::string peerId, std::string launchJson, bool withScreenRect);

    // Another window takes over a running session (remote desktop and camera only).
    Task<void> moveTabToNewWindow(int windowId, std::string peerId, std::string sessionId, WindowType type);
    // One display (-1 for all) of a running session in a window of its own; kind index 3 is the camera.
    Task<void> openMonitorSession(int windowId, std::string peerId, int display, int displayCount,
                                  std::optional<ScreenRect> screenRect, int kindIndex);

    // Main window: the coordinates JSON of every other shown remote-desktop window.
    Task<std::vector<std::string>> getOtherRemoteWindowCoords(int windowId);
    // Remote-desktop window: the same, asked of window 0, each text read as a record.
    Task<std::vector<RemoteWindowCoords>> getOtherRemoteWindowCoordsFromMain();

    // Every kind at once: saves positions, closes the windows, empties the lists.
    Task<void> closeAllSubWindows();

private:
    std::vector<int>* listOf(WindowType type);
    Task<void> runCallbacks();
    Task<bool> asks(int windowId, const std::string& method, const std::string& argument);
    Task<void> _newSession(bool tabsMode, WindowType type, std::string method, std::string peerId,
                           std::string launchJson, std::optional<ScreenRect> screenRect);
    Task<void> _closeWindows(WindowType type);

    UiInstance& m_instance;
    // Work queued on the scheduler checks it: the manager goes with its instance.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

TarnwickMultiWindowManager& tarnwickWinManager(UiInstance& instance);

// The window is shown: marks it active through the instance's manager (recorded for start-up).
void registerActiveWindow(UiInstance& instance, int windowId);

} // namespace ui
