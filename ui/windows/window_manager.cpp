/*
 * Decides which window takes a session request and keeps the record of which session windows are
 * shown or hidden. The request methods build a launch JSON text; it then goes as a tab to an open
 * window of the kind, to a hidden window that is shown again, or into newSessionWindow, which
 * creates one. Windows are reached by messages whose replies are awaited, so other work may change
 * the lists between two steps. Showing or hiding a window updates the two sets and then runs the
 * callbacks; closing everything saves positions first and then empties the lists.
 */
#include "window_manager.h"

#include "startup_trace.h"
#include "window_names.h"
#include "window_position.h"

#include <redact.h>
#include <when_all.h>
#include <window_calls.h>

#include <ui_log.h>

#include <memory>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::windows";

// Resumes once the facility attached the window's widget; never a destroyed frame. A window that
// ends first leaves the frame suspended for its instance to destroy.
class Attached
{
public:
    Attached(host::MultiWindow& windows, int windowId)
        : m_windows(windows)
        , m_windowId(windowId)
    {}
    // The queued callback holds its own share of the flag, so it can still read it after the frame
    // holding this awaiter is gone. Cleared here, the flag keeps the callback from resuming a dead
    // handle.
    ~Attached() { *m_alive = false; }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> h)
    {
        // A false from onAttached means the coroutine is not suspended after all and runs on at
        // once.
        return m_windows.onAttached(m_windowId, [h, alive = m_alive] {
            if (*alive) {
                h.resume();
            }
        });
    }
    void await_resume() const noexcept {}

private:
    host::MultiWindow& m_windows;
    int m_windowId;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Keeps the key in the JSON when the option is unset: no password gives "password":null instead of
// a missing key.
template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

} // namespace

TarnwickMultiWindowManager& tarnwickWinManager(UiInstance& instance)
{
    return instance.registry().permanent<TarnwickMultiWindowManager>(
        "", [&instance] { return std::make_shared<TarnwickMultiWindowManager>(instance); });
}

void registerActiveWindow(UiInstance& instance, int windowId)
{
    // Recorded before the task is spawned, so this step stands ahead of anything the callbacks
    // record.
    startupTrace(instance).steps.push_back("registerActiveWindow " + std::to_string(windowId));
    instance.spawn(tarnwickWinManager(instance).registerActiveWindow(windowId), "registerActiveWindow");
}

// Points at the member itself, so callers append to or clear the real list. Null means the kind
// has no list, and callers must check for it.
std::vector<int>* TarnwickMultiWindowManager::listOf(WindowType type)
{
    switch (type) {
    case WindowType::RemoteDesktop:
        return &remoteDesktopWindows;
    case WindowType::FileTransfer:
        return &fileTransferWindows;
    case WindowType::ViewCamera:
        return &viewCameraWindows;
    case WindowType::PortForward:
        return &portForwardWindows;
    case WindowType::Terminal:
        return &terminalWindows;
    case WindowType::Main:
    case WindowType::Unknown:
        return nullptr;
    }
    return nullptr;
}

// The result is a copy, so a caller can keep looping over it across a co_await while a window is
// added or the list is cleared.
std::vector<int> TarnwickMultiWindowManager::findWindowsByType(WindowType type) const
{
    if (type == WindowType::Main) {
        return {0};
    }
    // listOf hands out a writable pointer and so is not const; here the list is merely copied
    // from, which keeps this method's const promise.
    auto* list = const_cast<TarnwickMultiWindowManager*>(this)->listOf(type);
    return list ? *list : std::vector<int>{};
}

Task<MultiWindowCallResult> TarnwickMultiWindowManager::call(WindowType type, std::string method,
                                                             nlohmann::ordered_json argument)
{
    const auto list = findWindowsByType(type);
    if (list.empty()) {
        co_return std::nullopt;
    }
    // The first window is the fallback. With windows {1, 2} and only 2 shown, 2 is called; with
    // neither shown, 1 is.
    int target = list.front();
    for (int id : list) {
        if (activeWindows.contains(id)) {
            target = id;
            break;
        }
    }
    auto answer = co_await awaitReply(m_instance.scheduler(), callWindow(m_instance, target, method, argument));
    // A failed call looks to the caller like a call without a reply. The argument can be a launch
    // text with a password in it, so the error's message is redacted before it is logged.
    if (!answer) {
        log::warn(kLogTarget, "call " + method + " to window " + std::to_string(target) +
                                  " failed: " + redactText(answer.error().message));
        co_return std::nullopt;
    }
    // A JSON null counts as no reply, so callers have one condition to test.
    if (answer->is_null()) {
        co_return std::nullopt;
    }
    co_return std::move(*answer);
}

Task<void> TarnwickMultiWindowManager::runCallbacks()
{
    // A callback that changes the list changes the next pass, not this one.
    const auto callbacks = windowActiveCallbacks;
    // The copied list also owns the closures for the whole pass. A callback written as a coroutine
    // lambda reads its captures through its closure after it resumes, and that closure must not
    // move or vanish when windowActiveCallbacks grows meanwhile.
    for (const auto& callback : callbacks) {
        co_await callback();
    }
}

Task<void> TarnwickMultiWindowManager::registerActiveWindow(int windowId)
{
    // Both sets change before the first callback runs and without a suspension between them, so a
    // callback finds the id among the shown windows and no longer among the hidden ones.
    activeWindows.insert(windowId);
    inactiveWindows.erase(windowId);
    co_await runCallbacks();
}

Task<void> TarnwickMultiWindowManager::unregisterActiveWindow(int windowId)
{
    activeWindows.erase(windowId);
    // _newSession takes ids in the hidden set as windows to reuse, which the main window must not
    // become.
    if (windowId != 0) {
        inactiveWindows.insert(windowId);
    }
    co_await runCallbacks();
}

// True only for a JSON true. An error, a null or the text "true" counts as no, so a window that
// cannot answer sends the caller on to the next choice.
Task<bool> TarnwickMultiWindowManager::asks(int windowId, const std::string& method, const std::string& argument)
{
    auto answer = co_await awaitReply(m_instance.scheduler(), callWindow(m_instance, windowId, method, argument));
    co_return answer && answer->is_boolean() && answer->get<bool>();
}

Task<void> TarnwickMultiWindowManager::newFileTransfer(std::string peerId, SessionOptions options)
{
    co_await newSession(WindowType::FileTransfer, "new_file_transfer", std::move(peerId), std::move(options));
}

Task<void> TarnwickMultiWindowManager::newViewCamera(std::string peerId, SessionOptions options)
{
    co_await newSession(WindowType::ViewCamera, "new_view_camera", std::move(peerId), std::move(options));
}

Task<void> TarnwickMultiWindowManager::newPortForward(std::string peerId, bool isRDP, SessionOptions options)
{
    co_await newSession(WindowType::PortForward, "new_port_forward", std::move(peerId), std::move(options), isRDP);
}

Task<void> TarnwickMultiWindowManager::newSession(WindowType type, std::string method, std::string peerId,
                                                  SessionOptions options, std::optional<bool> isRDP)
{
    // ordered_json writes keys in the order of insertion, so the order of these assignments fixes
    // the launch text. Password and relay are written even when unset; the keys under an if are
    // left out.
    LaunchJson launch = LaunchJson::object();
    launch["type"] = int(type);
    launch["id"] = peerId;
    launch["password"] = orNull(options.password);
    launch["forceRelay"] = orNull(options.forceRelay);
    if (isRDP) {
        launch["isRDP"] = *isRDP;
    }
    if (options.isSharedPassword) {
        launch["isSharedPassword"] = *options.isSharedPassword;
    }
    if (options.connToken) {
        launch["connToken"] = *options.connToken;
    }
    const auto windows = findWindowsByType(type);
    // A single window receives the session in any case, so asking it first would gain nothing.
    // With two or more, call would pick the first shown one, which need not be the one that
    // already holds this peer.
    if (windows.size() >= 2) {
        for (int id : windows) {
            if (co_await asks(id, "active_session", peerId)) {
                co_return;
            }
        }
    }
    co_await _newSession(true, type, std::move(method), std::move(peerId), launch.dump(), std::nullopt);
}

Task<void> TarnwickMultiWindowManager::_newSession(bool tabsMode, WindowType type, std::string method,
                                                   std::string peerId, std::string launchJson,
                                                   std::optional<ScreenRect> screenRect)
{
    const auto windows = findWindowsByType(type);
    // In tabs mode hidden windows get no special treatment: call picks the window, and a new one
    // is created only when the kind has none.
    if (tabsMode) {
        if (!windows.empty()) {
            co_await call(type, method, launchJson);
            co_return;
        }
        co_await newSessionWindow(type, std::move(peerId), std::move(launchJson), false);
        co_return;
    }
    // Only a hidden window of this kind is reused: hidden ones of other kinds would not take it.
    for (int id : windows) {
        if (!inactiveWindows.contains(id)) {
            continue;
        }
        // The saved position is restored before the session is sent. A session meant for a given
        // screen skips this, as the old position would compete with the screen in its launch text.
        if (!screenRect) {
            co_await restoreWindowPosition(m_instance, type, id, peerId);
        }
        (void)co_await awaitReply(m_instance.scheduler(), callWindow(m_instance, id, method, launchJson));
        // A remote desktop window shows itself once it has taken the session, so it is left out
        // here.
        if (method != "new_remote_desktop") {
            m_instance.host().multiWindow().show(id);
        }
        // Moves the id from the hidden to the shown set, so the next request does not reuse this
        // window again.
        co_await registerActiveWindow(id);
        co_return;
    }
    co_await newSessionWindow(type, std::move(peerId), std::move(launchJson), screenRect.has_value());
}

Task<void> TarnwickMultiWindowManager::newSessionWindow(WindowType type, std::string peerId, std::string launchJson,
                                                        bool withScreenRect)
{
    auto& windows = m_instance.host().multiWindow();
    const int id = windows.createWindow(launchJson);
    // The parse is told not to throw: a malformed text gives a discarded value, and logging cannot
    // stop the window from opening. The launch text can hold a password and a token, hence the
    // redacted dump.
    log::debug(kLogTarget, "new session window " + std::to_string(id) + ": " +
                               redactedDump(LaunchJson::parse(launchJson, nullptr, false)));
    // Frame, title and show wait for the widget to be attached.
    co_await Attached(windows, id);
    if (!withScreenRect) {
        // The size grows with the id, so successive windows do not cover each other exactly: id 3
        // gives 1280 + 20 * 3 = 1340 by 720 + 20 * 3 = 780.
        windows.setFrame(id, host::Rect{0, 0, kBaseWidth + kGrowthPerId * id, kBaseHeight + kGrowthPerId * id});
        windows.center(id);
    }
    windows.setTitle(id, getWindowNameWithId(m_instance, peerId, type));
    // Shown after this step, as a separate task would.
    m_instance.scheduler().singleShot(0, [&instance = m_instance, id, alive = std::weak_ptr<bool>(m_alive)] {
        // The task may run after the manager is gone. The instance reference is used only behind
        // this check, since the manager lives as long as its instance.
        if (!alive.expired()) {
            instance.host().multiWindow().show(id);
        }
    });
    // The callbacks run here, before the id joins its kind's list: they find it in activeWindows
    // but not yet through findWindowsByType.
    co_await registerActiveWindow(id);
    if (auto* list = listOf(type)) {
        list->push_back(id);
    }
}

Task<void> TarnwickMultiWindowManager::newTerminal(std::string peerId, SessionOptions options)
{
    // Newest window first, and even a single one is asked: a terminal is not added to an open
    // window as a tab, so without a yes a new window follows.
    for (auto it = terminalWindows.rbegin(); it != terminalWindows.rend(); ++it) {
        if (co_await asks(*it, "active_session", peerId)) {
            co_return;
        }
    }
    LaunchJson launch = LaunchJson::object();
    launch["type"] = int(WindowType::Terminal);
    launch["id"] = peerId;
    launch["password"] = orNull(options.password);
    launch["forceRelay"] = orNull(options.forceRelay);
    launch["isSharedPassword"] = orNull(options.isSharedPassword);
    launch["connToken"] = orNull(options.connToken);
    co_await newSessionWindow(WindowType::Terminal, std::move(peerId), launch.dump(), false);
}

Task<void> TarnwickMultiWindowManager::moveTabToNewWindow(int windowId, std::string peerId, std::string sessionId,
                                                          WindowType type)
{
    // Other kinds are dropped silently, with no window called or created.
    if (type != WindowType::RemoteDesktop && type != WindowType::ViewCamera) {
        co_return;
    }
    LaunchJson launch = LaunchJson::object();
    launch["type"] = int(type);
    launch["id"] = peerId;
    launch["tab_window_id"] = windowId;
    launch["session_id"] = sessionId;
    const char* method = type == WindowType::RemoteDesktop ? "new_remote_desktop" : "new_view_camera";
    // Tabs mode is off, so a shown window of the kind is passed over: the tab goes to a hidden one
    // or to a new one.
    co_await _newSession(false, type, method, std::move(peerId), launch.dump(), std::nullopt);
}

Task<void> TarnwickMultiWindowManager::openMonitorSession(int windowId, std::string peerId, int display,
                                                          int displayCount, std::optional<ScreenRect> screenRect,
                                                          int kindIndex)
{
    const bool camera = kindIndex == int(WindowType::ViewCamera);
    const auto windows = findWindowsByType(camera ? WindowType::ViewCamera : WindowType::RemoteDesktop);
    if (windows.size() >= 2) {
        const std::string probe = LaunchJson{{"id", peerId}, {"display", display}}.dump();
        for (int id : windows) {
            if (co_await asks(id, "active_display_session", probe)) {
                co_return;
            }
        }
    }
    std::vector<int> displays;
    // The value -1 is spelled out as a list: with displayCount 3 the displays are [0,1,2], while
    // "display" itself stays -1. Any other value gives a list of one.
    if (display == -1) {
        for (int i = 0; i < displayCount; ++i) {
            displays.push_back(i);
        }
    } else {
        displays.push_back(display);
    }
    LaunchJson launch = LaunchJson::object();
    launch["type"] = kindIndex;
    launch["id"] = peerId;
    launch["tab_window_id"] = windowId;
    launch["display"] = display;
    launch["displays"] = displays;
    if (screenRect) {
        launch["screen_rect"] = {
            {"l", screenRect->l}, {"t", screenRect->t}, {"r", screenRect->r}, {"b", screenRect->b}};
    }
    const WindowType type = camera ? WindowType::ViewCamera : windowTypeFromIndex(kindIndex);
    co_await _newSession(false, type, camera ? "new_view_camera" : "new_remote_desktop", std::move(peerId),
                         launch.dump(), screenRect);
}

Task<std::vector<std::string>> TarnwickMultiWindowManager::getOtherRemoteWindowCoords(int windowId)
{
    std::vector<std::string> coords;
    const auto windows = remoteDesktopWindows;
    for (int id : windows) {
        // Skips the asking window and those not shown.
        if (id == windowId || !activeWindows.contains(id)) {
            continue;
        }
        auto answer =
            co_await awaitReply(m_instance.scheduler(), callWindow(m_instance, id, "remote_window_coords", ""));
        if (answer && answer->is_string()) {
            coords.push_back(answer->get<std::string>());
        }
    }
    co_return coords;
}

Task<std::vector<RemoteWindowCoords>> TarnwickMultiWindowManager::getOtherRemoteWindowCoordsFromMain()
{
    // The qualifier is needed: inside the class the plain name would find this member, which takes
    // no argument.
    return ui::getOtherRemoteWindowCoordsFromMain(m_instance);
}

Task<void> TarnwickMultiWindowManager::closeAllSubWindows()
{
    co_await whenAll(_closeWindows(WindowType::RemoteDesktop), _closeWindows(WindowType::FileTransfer),
                     _closeWindows(WindowType::ViewCamera), _closeWindows(WindowType::PortForward),
                     _closeWindows(WindowType::Terminal));
}

Task<void> TarnwickMultiWindowManager::_closeWindows(WindowType type)
{
    const auto windows = findWindowsByType(type);
    if (windows.empty()) {
        co_return;
    }
    auto& facility = m_instance.host().multiWindow();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const int id = windows[i];
        // The terminal windows share one record: only the last one saves it.
        if (type != WindowType::Terminal || i + 1 == windows.size()) {
            log::info(kLogTarget, "closing multi window, type: " + windowTypeText(type) + " id: " + std::to_string(id));
            // A failed save is logged and the closing goes on, so a lost position does not keep a
            // window open.
            try {
                // Stored now: the process may end before a debounced save would run.
                co_await saveWindowPosition(m_instance, type, id, true);
            } catch (const std::exception& e) {
                log::warn(kLogTarget, "Failed to save window position of " + std::to_string(id) + ", " + e.what());
            }
        }
        facility.setPreventClose(id, false);
        if (!facility.close(id)) {
            log::warn(kLogTarget, "Failed to close window " + std::to_string(id));
            co_return;
        }
        // Erased directly and not through unregisterActiveWindow, so the id does not become a
        // hidden window to reuse and no callback runs.
        activeWindows.erase(id);
    }
    if (auto* list = listOf(type)) {
        list->clear();
    }
}

} // namespace ui
