#pragma once

// The displays a session shows and where: one display or all of them in the same tab, one in a
// tab or window of its own (window 0 opens it), a window sent full screen to a local screen, the
// local screens themselves, and the video refresh of the displays in view. Display -1 is all of
// the peer's displays. Screen rectangles are in logical pixels of the local desktop.

#include <session_id.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FFI;
class PeerInfo;
class UiInstance;

// Window 0's "open_monitor_session" for this peer's display, not awaited.
void openMonitorInNewTabOrWindow(UiInstance& instance, int display, const std::string& peerId, const PeerInfo& pi,
                                 std::optional<QRectF> screenRect = std::nullopt);
// Shows the display in this tab; `recordSelection` remembers it for a reconnection. Not awaited.
void openMonitorInTheSameTab(FFI& root, int display, bool recordSelection = true, bool updateCursorPos = true);
// The local screens: the core's displays, or the display facility's screens on Wayland (window
// 0's through "get_screen_list" in the other windows). What parses before a failure is kept.
Task<std::vector<QRectF>> getScreenRectList(UiInstance& instance);
// This window at the screen's top left (+30, +30, 600 × 400), full screen 300 ms later; nothing
// when it is full screen there already.
Task<void> tryMoveToScreenAndSetFullscreen(UiInstance& instance, std::optional<QRectF> screenRect);
// The "screen_rect" entry {"l", "t", "r", "b"} of a launch or argument map; none without one
// (or with an edge that is no number, which is logged).
std::optional<QRectF> parseParamScreenRect(const nlohmann::ordered_json& map);
// The displays in view asked for again, one after the other.
Task<void> sessionRefreshVideo(UiInstance& instance, bridge::SessionId sessionId, std::vector<int> displays);
// The same for the root's displays in view, not awaited.
void sessionRefreshVideo(FFI& root);
// The core shows these displays in the session (awaited, a failure logged).
Task<void> switchCoreDisplays(UiInstance& instance, bridge::SessionId sessionId, std::vector<std::int32_t> displays);
// Every index for -1, else the display alone.
std::vector<int> displayIndices(int display, int displayCount);

} // namespace ui
