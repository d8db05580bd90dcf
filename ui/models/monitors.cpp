/*
 * Lists screen rectangles, and puts a session's displays in the current tab or asks window 0 to
 * open them elsewhere. A display index of -1 stands for all displays and is expanded to a list
 * before the core is told to switch or refresh. Screen rectangles travel between windows as JSON
 * edges, written when a monitor is opened elsewhere and read back into a rectangle on parsing.
 * Core calls that fail are logged or fall back to a default, so callers get an empty or partial
 * result rather than an exception.
 */
#include "monitors.h"

#include "ffi.h"
#include "state_global.h"

#include <platform_ffi.h>
#include <window_calls.h>
#include <window_kind.h>

#include <ui_log.h>

#include <stdexcept>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::monitors";
constexpr double kPlacementOffset = 30;
constexpr double kPlacementWidth = 600;
constexpr double kPlacementHeight = 400;
constexpr std::int64_t kFullscreenDelayMs = 300;

nlohmann::ordered_json screenRectJson(const QRectF& rect)
{
    // Edges are sent, not a size: a rectangle at x 1920 with width 1920 gives l 1920 and r 3840.
    // The keys must match those edgesOf reads.
    return {{"l", rect.left()}, {"t", rect.top()}, {"r", rect.right()}, {"b", rect.bottom()}};
}

// The edges {"l", "t", "r", "b"} of a map; throws when one is no number.
QRectF edgesOf(const nlohmann::ordered_json& map)
{
    auto edge = [&](const char* key) {
        auto it = map.find(key);
        // find returns end() on a JSON value that is not an object, so null or an array ends in
        // this throw too.
        if (it == map.end() || !it->is_number()) {
            throw std::runtime_error(std::string("screen edge \"") + key + "\" is no number");
        }
        return it->get<double>();
    };
    const double l = edge("l");
    const double t = edge("t");
    return QRectF(QPointF(l, t), QPointF(edge("r"), edge("b")));
}

// The core reports position and size (x, y, w, h), unlike the edge form used between windows. A
// bad entry stops the loop, but the rectangles read before it are still returned.
std::vector<QRectF> coreDisplays(UiInstance& instance)
{
    std::vector<QRectF> rects;
    auto text = callCore(instance, [](auto& core) { return core.mainGetDisplays(); });
    if (!text || text->empty()) {
        return rects;
    }
    try {
        const auto list = nlohmann::ordered_json::parse(*text);
        for (const auto& d : list) {
            const double x = d.at("x").get<double>();
            const double y = d.at("y").get<double>();
            rects.emplace_back(x, y, d.at("w").get<double>(), d.at("h").get<double>());
        }
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("Failed to parse displays: ") + e.what());
    }
    return rects;
}

Task<std::vector<QRectF>> waylandScreens(UiInstance& instance)
{
    std::vector<QRectF> rects;
    const auto kind = instance.desktopType;
    // These two window types read the host's screens directly; the others have to ask window 0 and
    // wait for its reply.
    if (kind == DesktopType::main || kind == DesktopType::cm) {
        for (const auto& screen : instance.host().screens().screens()) {
            rects.emplace_back(screen.frame.x, screen.frame.y, screen.frame.width, screen.frame.height);
        }
        co_return rects;
    }
    auto answer = co_await awaitReply(instance.scheduler(), callWindow(instance, 0, "get_screen_list", ""));
    try {
        if (!answer) {
            // Throwing sends a failed call to the same handler as malformed JSON, so both are
            // logged and end in the list gathered so far.
            throw std::runtime_error(answer.error().message);
        }
        const auto list = nlohmann::ordered_json::parse(answer->get<std::string>());
        for (const auto& entry : list) {
            rects.push_back(edgesOf(entry.at("frame")));
        }
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("Failed to parse screenList: ") + e.what());
    }
    co_return rects;
}

} // namespace

// With three displays, -1 gives {0, 1, 2} and 1 gives {1}. A specific index is not checked against
// the count, and -1 with no displays gives an empty list.
std::vector<int> displayIndices(int display, int displayCount)
{
    if (display != -1) {
        return {display};
    }
    std::vector<int> all;
    for (int i = 0; i < displayCount; ++i) {
        all.push_back(i);
    }
    return all;
}

void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const std::string& peerId, const PeerInfo& pi,
                                 std::optional<QRectF> screenRect)
{
    nlohmann::ordered_json argument = {
        {"window_id", stateGlobal(instance).windowId},
        {"peer_id", peerId},
        {"display", display},
        {"display_count", static_cast<int>(pi.displays.size())},
        {"window_type", static_cast<int>(instance.windowType.value_or(WindowType::RemoteDesktop))},
    };
    // The key is left out when there is no rectangle, which parseParamScreenRect reads as nullopt.
    if (screenRect) {
        argument["screen_rect"] = screenRectJson(*screenRect);
    }
    // Window 0 answers nothing worth waiting for: it brings up or opens the window.
    (void)callWindow(instance, 0, "open_monitor_session", argument.dump());
}

void openMonitorInTheSameTab(FFI& root, int display, bool recordSelection, bool updateCursorPos)
{
    FfiModel& model = root.ffiModel;
    // Without recordSelection, the last selected display and any pending restore stay as they
    // were.
    if (recordSelection) {
        model.lastSelectedDisplay = display;
        model.cancelPendingMonitorRestore();
    }
    const auto displays = displayIndices(display, static_cast<int>(model.pi().displays.size()));
    // Only going from all displays to a single one drops the image; -1 to -1, or one display to
    // another, keeps it.
    if (model.pi().currentDisplay == -1 && display != -1) {
        root.imageModel.disposeImage();
    }
    auto& instance = root.instance;
    // The display list and session id are passed by value because the spawned task can outlive
    // this call.
    instance.spawn(switchCoreDisplays(instance, root.sessionId, {displays.begin(), displays.end()}),
                   "sessionSwitchDisplay");
    if (auto self = model.parent.lock()) {
        // Holds the root while the display is applied.
        instance.spawn(
            [](std::shared_ptr<FFI> r, int index, bool moveCursor) -> Task<void> {
                co_await r->ffiModel.switchToNewDisplay(index, r->id, moveCursor);
            }(std::move(self), display, updateCursorPos),
            "switchToNewDisplay");
    }
}

Task<void> switchCoreDisplays(UiInstance& instance, bridge::SessionId sessionId, std::vector<std::int32_t> displays)
{
    auto done =
        co_await callCore(instance, [&](auto& core) { return core.sessionSwitchDisplay(true, sessionId, displays); });
    if (!done) {
        log::warn(kLogTarget, "sessionSwitchDisplay failed: " + done.error().message);
    }
}

Task<std::vector<QRectF>> getScreenRectList(UiInstance& instance)
{
    auto wayland = callCore(instance, [](auto& core) { return core.mainCurrentIsWayland(); });
    // A failed query counts as not Wayland and falls through to the core's display list.
    if (wayland && *wayland) {
        co_return co_await waylandScreens(instance);
    }
    co_return coreDisplays(instance);
}

Task<void> tryMoveToScreenAndSetFullscreen(UiInstance& instance, std::optional<QRectF> screenRect)
{
    if (!screenRect) {
        co_return;
    }
    auto& state = stateGlobal(instance);
    // A negative id means no window id is set here, so window 0 is moved.
    const int windowId = state.windowId < 0 ? 0 : state.windowId;
    auto& windows = instance.host().multiWindow();
    const host::Rect placement{screenRect->left() + kPlacementOffset, screenRect->top() + kPlacementOffset,
                               kPlacementWidth, kPlacementHeight};
    if (auto frame = windows.frame(windowId); frame && state.fullscreen.get()) {
        if (frame->x <= placement.x && frame->y <= placement.y && frame->width >= placement.width &&
            frame->height >= placement.height) {
            co_return;
        }
    }
    // The frame must be set before fullscreen, so that the window is already on the target screen.
    // For a screen at (1920, 0) it is placed at (1950, 30), sized 600 by 400, and the delay leaves
    // time for the move.
    windows.setFrame(windowId, placement);
    co_await instance.delay(kFullscreenDelayMs);
    stateGlobal(instance).setFullscreen(true);
}

std::optional<QRectF> parseParamScreenRect(const nlohmann::ordered_json& map)
{
    auto it = map.find("screen_rect");
    if (it == map.end()) {
        return std::nullopt;
    }
    try {
        return edgesOf(*it);
    } catch (const std::exception& e) {
        // Every sender writes all four edges: this is a sender's fault, and the window keeps its frame.
        log::warn(kLogTarget, std::string("screen_rect: ") + e.what());
        return std::nullopt;
    }
}

// Displays are refreshed one after another, and a failure is logged without stopping the rest.
Task<void> sessionRefreshVideo(UiInstance& instance, bridge::SessionId sessionId, std::vector<int> displays)
{
    for (int display : displays) {
        // A negative index would wrap to a huge value in the cast to size_t below.
        if (display < 0) {
            continue;
        }
        auto done = co_await callCore(
            instance, [&](auto& core) { return core.sessionRefresh(sessionId, static_cast<std::size_t>(display)); });
        if (!done) {
            log::warn(kLogTarget, "sessionRefresh failed: " + done.error().message);
        }
    }
}

// Refreshes what is currently shown: one display, or each of them when currentDisplay is -1. The
// index list is built before the task is spawned, so a later display change does not alter it.
void sessionRefreshVideo(FFI& root)
{
    const auto& pi = root.ffiModel.pi();
    root.instance.spawn(sessionRefreshVideo(root.instance, root.sessionId,
                                            displayIndices(pi.currentDisplay, static_cast<int>(pi.displays.size()))),
                        "sessionRefreshVideo");
}

} // namespace ui
