/*
 * Saves window frames and puts them back, for the main window and for session windows. Window
 * events lead to saveWindowPosition, which takes the frame, compares it with the last one taken
 * and stores it after a debounce, or at once on close. The record goes to the local options under
 * a key per window kind and, for remote desktop and camera windows, also to each peer the window
 * lists. Restoring prefers the peer's record and falls back to centring when the saved place no
 * longer shows on a screen. The last record and the debounce are shared across the instance's
 * windows.
 */
#include "window_position.h"

#include "startup_trace.h"

#include <monitors.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <state_global.h>
#include <window_calls.h>

#include <ui_log.h>

#include <algorithm>
#include <memory>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::windows";
constexpr const char* kNoWindowId = "Error: windowId cannot be null when saving positions for sub window";

// The frame most recently taken for saving (with the window it came from), and the one debounced
// save of the instance.
struct WindowPositionSaves
{
    explicit WindowPositionSaves(Scheduler& scheduler)
        : debounce(scheduler, kSaveWindowDebounceMs)
    {}
    // storeFrame reads this when the debounce fires, so a frame taken in the meantime is the one
    // written.
    std::optional<LastWindowPosition> lastSaved;
    std::pair<WindowType, std::optional<int>> lastSavedFor{WindowType::Unknown, std::nullopt};
    Debouncer debounce;
};

WindowPositionSaves& positionSaves(UiInstance& instance)
{
    return instance.registry().permanent<WindowPositionSaves>(
        "", [&instance] { return std::make_shared<WindowPositionSaves>(instance.scheduler()); });
}

bool incomingOnly(UiInstance& instance)
{
    return callCore(instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false);
}

bool outgoingOnly(UiInstance& instance)
{
    return callCore(instance, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false);
}

bool isPeerKind(WindowType type)
{
    return type == WindowType::RemoteDesktop || type == WindowType::ViewCamera;
}

// A failed call reads the same as an option with no text, so callers go on as if nothing were
// stored.
std::string localFrameText(UiInstance& instance, const std::string& key)
{
    return callCore(instance, [&](auto& core) { return core.getLocalUiOption(key); }).value_or("");
}

std::string peerFrameText(UiInstance& instance, const std::string& peerId, const std::string& key)
{
    return callCore(instance, [&](auto& core) { return core.mainGetPeerUiOptionSync(peerId, key); }).value_or("");
}

std::string idText(std::optional<int> windowId)
{
    return windowId ? std::to_string(*windowId) : "null";
}

// The record a peer of a maximized or full-screen window keeps: its own frame where it has one.
LastWindowPosition mergedForPeer(std::optional<LastWindowPosition> stored, const LastWindowPosition& saving)
{
    // Each frame field is filled on its own: a peer record with width 900 but no height, saved
    // from a record of 1200 by 800, becomes 900 by 800. The flags come from the window being
    // saved.
    LastWindowPosition out = stored.value_or(LastWindowPosition{});
    out.width = out.width ? out.width : saving.width;
    out.height = out.height ? out.height : saving.height;
    out.offsetWidth = out.offsetWidth ? out.offsetWidth : saving.offsetWidth;
    out.offsetHeight = out.offsetHeight ? out.offsetHeight : saving.offsetHeight;
    out.isMaximized = saving.isMaximized;
    out.isFullscreen = saving.isFullscreen;
    return out;
}

// Asks the window itself which peers it shows and writes a record for each. `saving` is taken by
// value, so it stays valid across the wait and can be changed here.
Task<void> saveForPeers(UiInstance& instance, WindowType type, int windowId, LastWindowPosition saving)
{
    auto answer = co_await awaitReply(instance.scheduler(), callWindow(instance, windowId, "get_remote_list", nullptr));
    if (!answer || !answer->is_string()) {
        co_return;
    }
    // Both flags get a value here, so that the test below may dereference them and each written
    // record carries them.
    saving.isMaximized = saving.isMaximized.value_or(false);
    saving.isFullscreen = saving.isFullscreen.value_or(false);
    const bool plain = !*saving.isMaximized && !*saving.isFullscreen;
    const std::string key = windowFrameKey(instance, type);
    const std::string list = answer->get<std::string>();
    std::size_t start = 0;
    // The list is split at commas. "a,,b" gives "a", an empty part that is skipped, and "b"; the
    // last part has no comma after it, so its end is the list's size and start becomes size plus
    // one, which ends the loop.
    while (start <= list.size()) {
        const auto end = std::min(list.find(',', start), list.size());
        const std::string peerId = list.substr(start, end - start);
        start = end + 1;
        if (peerId.empty()) {
            continue;
        }
        const auto record =
            plain ? saving
                  : mergedForPeer(LastWindowPosition::loadFromString(peerFrameText(instance, peerId, key)), saving);
        (void)callCore(instance,
                       [&](auto& core) { return core.mainSetPeerUiOptionSync(peerId, key, record.toString()); });
    }
}

// The save itself, for the kind and window of the latest request.
Task<void> storeFrame(UiInstance& instance, WindowType type, std::optional<int> windowId)
{
    auto& saves = positionSaves(instance);
    if (!saves.lastSaved) {
        co_return;
    }
    // Copied, because a later saveWindowPosition may replace the shared record while this
    // coroutine is suspended.
    const LastWindowPosition pos = *saves.lastSaved;
    log::info(kLogTarget, "Saving frame: " + idText(windowId) + ": " + numberText(pos.width) + "/" +
                              numberText(pos.height) + ", offset:" + numberText(pos.offsetWidth) + "/" +
                              numberText(pos.offsetHeight) + ", isMaximized:" + flagText(pos.isMaximized) +
                              ", isFullscreen:" + flagText(pos.isFullscreen));
    const std::string key = windowFrameKey(instance, type);
    const std::string text = pos.toString();
    auto stored = co_await callCore(instance, [&](auto& core) { return core.setLocalUiOption(key, text); });
    if (!stored) {
        log::warn(kLogTarget, "setLocalUiOption failed: " + stored.error().message);
    }
    if (isPeerKind(type) && windowId) {
        co_await saveForPeers(instance, type, *windowId, pos);
    }
}

// `step` is taken by value, so the function lives on in the coroutine after the caller has
// returned; `instance` is a reference and must outlive the delay.
Task<void> afterDelay(UiInstance& instance, std::function<void()> step)
{
    co_await instance.delay(kRestoreStateDelayMs);
    step();
}

} // namespace

// Saving and restoring both build the key here, so a changed prefix or type name leaves frames
// stored earlier unfound.
std::string windowFrameKey(UiInstance& instance, WindowType type)
{
    return helpers::windowFramePrefix(incomingOnly(instance), outgoingOnly(instance)) +
           std::string(windowTypeName(type));
}

Task<void> saveWindowPosition(UiInstance& instance, WindowType type, std::optional<int> windowId, bool flush)
{
    // The code below dereferences the id for every kind but Main, so a missing one must stop here.
    if (type != WindowType::Main && !windowId) {
        log::error(kLogTarget, kNoWindowId);
        co_return;
    }
    auto& windows = instance.host().multiWindow();
    const bool isFullscreen = stateGlobal(instance).fullscreen.get();
    bool isMaximized = false;
    if (type != WindowType::Main) {
        isMaximized = windows.isMaximized(*windowId).value_or(false);
    } else if (!incomingOnly(instance)) {
        isMaximized = instance.mainWindowControl().isMaximized();
    }

    LastWindowPosition record;
    if (isFullscreen || isMaximized) {
        // The frame under a maximized or full-screen window is the one saved before.
        if (auto pre = LastWindowPosition::loadFromString(localFrameText(instance, windowFrameKey(instance, type)))) {
            // Offsets and sizes are taken over in pairs, so a stored left without a top is
            // dropped; with nothing stored the record holds just the two flags.
            if (pre->offsetWidth && pre->offsetHeight) {
                record.offsetWidth = pre->offsetWidth;
                record.offsetHeight = pre->offsetHeight;
            }
            if (pre->width && pre->height) {
                record.width = pre->width;
                record.height = pre->height;
            }
        }
    } else {
        host::Rect frame;
        if (type != WindowType::Main) {
            auto got = windows.frame(*windowId);
            if (!got) {
                log::warn(kLogTarget,
                          "Failed to get frame of window " + std::to_string(*windowId) + ", it may be hidden");
                co_return;
            }
            frame = *got;
        } else {
            frame = instance.mainWindowControl().bounds();
        }
        record.offsetWidth = frame.x;
        record.offsetHeight = frame.y;
        record.width = frame.width;
        record.height = frame.height;
    }
    record.isMaximized = isMaximized;
    record.isFullscreen = isFullscreen;

    auto& saves = positionSaves(instance);
    // Another window's equal frame is no reason to skip this one's save.
    const std::pair<WindowType, std::optional<int>> window{type, windowId};
    const bool changed = !saves.lastSaved || *saves.lastSaved != record || saves.lastSavedFor != window;
    // Say a resize starts the debounce and a close follows with the same frame: nothing changed,
    // but a save is still pending, so the flush stores it at once. Without the pending test the
    // close would return here and leave the write to the timer.
    if (!changed && !saves.debounce.pending()) {
        co_return;
    }
    saves.lastSaved = record;
    saves.lastSavedFor = window;
    if (flush) {
        saves.debounce.cancel();
        co_await storeFrame(instance, type, windowId);
    } else if (changed) {
        saves.debounce.call(
            [&instance, type, windowId] { instance.spawn(storeFrame(instance, type, windowId), "save window frame"); });
    }
}

// Without an id the answer is false, so the main window is not held back; a failed query counts as
// hidden, so moves of a window that can't be asked aren't saved.
bool hiddenSessionWindow(UiInstance& instance, std::optional<int> windowId)
{
    return windowId && instance.host().multiWindow().isHidden(*windowId).value_or(true);
}

void saveFrameOnWindowEvents(UiInstance& instance, WindowType type, std::optional<int> windowId)
{
    auto listener = [&instance, type, windowId](host::WindowEvent event) {
        switch (event) {
        case host::WindowEvent::Moved:
        case host::WindowEvent::Resized:
            if (!hiddenSessionWindow(instance, windowId)) {
                instance.spawn(saveWindowPosition(instance, type, windowId), "save window frame");
            }
            return;
        case host::WindowEvent::Maximize:
        case host::WindowEvent::Unmaximize:
        case host::WindowEvent::EnterFullScreen:
        case host::WindowEvent::LeaveFullScreen:
            instance.spawn(saveWindowPosition(instance, type, windowId), "save window frame");
            return;
        case host::WindowEvent::Close:
            // Flushed, since a debounced save might run after the window is gone, when it can no
            // longer be asked for its peers.
            instance.spawn(saveWindowPosition(instance, type, windowId, true), "save window frame");
            return;
        case host::WindowEvent::Focus:
        case host::WindowEvent::Blur:
        case host::WindowEvent::Minimize:
        case host::WindowEvent::Restore:
            return;
        }
    };
    instance.keepListener(windowId ? instance.host().multiWindow().addEventListener(*windowId, listener)
                                   : instance.mainWindowControl().addListener(listener));
}

std::optional<std::pair<double, double>> adjustRestoreOffset(UiInstance& instance, std::optional<double> left,
                                                             std::optional<double> top, double width, double height)
{
    if (!left || !top) {
        return std::nullopt;
    }
    constexpr double kMinOverlap = 10, kNoScreensArea = 3840;
    const auto screens = instance.host().screens().screens();
    if (!screens.empty()) {
        for (const auto& screen : screens) {
            const auto& a = screen.availableFrame;
            // On a screen from 0 to 1920, a window 800 wide at 1915 overlaps by 1920 - 1915 = 5
            // and is refused; at -790 it overlaps by 10 - 0 = 10 and passes. A window wholly
            // beside the screen gives a negative overlap.
            const double overlapX = std::min(*left + width, a.x + a.width) - std::max(*left, a.x);
            const double overlapY = std::min(*top + height, a.y + a.height) - std::max(*top, a.y);
            if (overlapX >= kMinOverlap && overlapY >= kMinOverlap) {
                return std::pair{*left, *top};
            }
        }
        return std::nullopt;
    }
    // With no screens reported a fixed area stands in: left and top may be at most 3830, the right
    // edge must be at least 10 and the top not negative.
    if (*left + kMinOverlap > kNoScreensArea || *top + kMinOverlap > kNoScreensArea ||
        *left + width - kMinOverlap < 0 || *top < 0) {
        return std::nullopt;
    }
    return std::pair{*left, *top};
}

Task<void> setNewConnectWindowFrame(UiInstance& instance, int windowId, std::string peerId, int tabsBefore,
                                    WindowType type, std::optional<int> display, std::optional<QRectF> screenRect)
{
    // A given screen wins; otherwise only a window that had no tabs is placed, so a tab added to
    // an open window doesn't move it.
    if (screenRect) {
        co_await tryMoveToScreenAndSetFullscreen(instance, screenRect);
    } else if (tabsBefore == 0) {
        co_await restoreWindowPosition(instance, type, windowId, std::move(peerId), display);
    }
}

Task<void> restoreWindowPosition(UiInstance& instance, WindowType type, std::optional<int> windowId,
                                 std::optional<std::string> peerId, std::optional<int> display)
{
    std::string step = "restoreWindowPosition " + std::string(windowTypeName(type));
    if (windowId) {
        step += " " + std::to_string(*windowId);
    }
    if (peerId) {
        step += " peer " + *peerId;
    }
    if (display) {
        step += " display " + std::to_string(*display);
    }
    startupTrace(instance).steps.push_back(step);

    if (!callCore(instance, [](auto& core) { return core.mainGetEnv(); }).value_or("").empty()) {
        co_return;
    }
    if (type != WindowType::Main && !windowId) {
        log::error(kLogTarget, kNoWindowId);
        co_return;
    }
    const std::string key = windowFrameKey(instance, type);
    std::string text;
    bool fromPeer = false;
    if (isPeerKind(type) && windowId && peerId) {
        text = peerFrameText(instance, *peerId, key);
        fromPeer = !text.empty();
    }
    if (!fromPeer) {
        text = localFrameText(instance, key);
    }
    auto pos = LastWindowPosition::loadFromString(text);
    if (!pos) {
        log::info(kLogTarget, "No window position saved, trying to center the window.");
        co_return;
    }
    if (isPeerKind(type)) {
        // Windows of one kind cascade instead of covering each other.
        double shift = 0;
        // With window id 2 and display 1, a local frame shifts by 2 + 1 = 3 offsets; the same
        // window with the peer's own frame shifts by 1, for the display alone.
        if (!fromPeer && windowId) {
            shift += kNewWindowOffset * *windowId;
        }
        if (display) {
            shift += kNewWindowOffset * *display;
        }
        if (pos->offsetWidth) {
            *pos->offsetWidth += shift;
        }
        if (pos->offsetHeight) {
            *pos->offsetHeight += shift;
        }
    }
    // A side that is missing, below 1 or above kMaxWindowSide is replaced on its own, so a bad
    // width doesn't cost a good height.
    auto side = [](std::optional<double> v, double fallback) {
        return v && *v >= 1 && *v <= kMaxWindowSide ? *v : fallback;
    };
    const double width = side(pos->width, kDefaultWindowWidth);
    const double height = side(pos->height, kDefaultWindowHeight);
    // Takes the checked sides, since the overlap depends on them, and the shifted offsets, so a
    // cascade that runs off the screens ends up centred.
    const auto position = adjustRestoreOffset(instance, pos->offsetWidth, pos->offsetHeight, width, height);
    const bool maximized = pos->isMaximized.value_or(false);
    const bool fullscreen = pos->isFullscreen.value_or(false);
    log::info(kLogTarget, "restore lpos: " + numberText(width) + "/" + numberText(height) +
                              ", offset:" + numberText(position ? std::optional(position->first) : std::nullopt) + "/" +
                              numberText(position ? std::optional(position->second) : std::nullopt) +
                              ", isMaximized: " + flagText(maximized) + ", isFullscreen: " + flagText(fullscreen));

    if (type != WindowType::Main) {
        const int id = *windowId;
        auto& windows = instance.host().multiWindow();
        auto frameStep = [&] {
            if (position) {
                windows.setFrame(id, host::Rect{position->first, position->second, width, height});
            } else {
                windows.setFrame(id, host::Rect{0, 0, width, height});
                windows.center(id);
            }
        };
        // Full screen comes before maximized: when both are set, the window is only made full
        // screen and its frame is not set here.
        if (fullscreen) {
            instance.spawn(afterDelay(instance,
                                      [&instance, id] {
                                          // A window restoring itself changes its own state;
                                          // another one is told by a method call, with this
                                          // window's id as the sender, or 0 when it has none.
                                          if (instance.windowId == id) {
                                              stateGlobal(instance).setFullscreen(true);
                                          } else {
                                              instance.host().multiWindow().invoke(
                                                  id, "set_fullscreen", "true", instance.windowId.value_or(0), nullptr);
                                          }
                                      }),
                           "restore full screen");
            co_return;
        }
        frameStep();
        // The frame is set at once and maximizing waits for the delay, so the window is given its
        // normal frame before it is maximized.
        if (maximized) {
            instance.spawn(
                afterDelay(instance, [&instance, id] { instance.host().multiWindow().setMaximized(id, true); }),
                "restore maximized");
        }
        co_return;
    }

    auto& control = instance.mainWindowControl();
    auto positionStep = [&] {
        if (position) {
            control.setPosition(position->first, position->second);
        } else {
            control.center();
        }
    };
    const bool incoming = incomingOnly(instance);
    const bool outgoing = outgoingOnly(instance);
    // A maximized main window gets a position but no size; in incoming-only or outgoing-only mode
    // it is positioned and not maximized.
    if (maximized) {
        positionStep();
        if (!incoming && !outgoing) {
            control.maximize();
        }
        co_return;
    }
    // An incoming-only main window keeps its present size and is only moved.
    if (!(incoming && !outgoing)) {
        control.setSize(width, height);
    }
    // Comes after the size, because centring depends on it.
    positionStep();
}

} // namespace ui
