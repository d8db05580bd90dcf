#pragma once

// Every window remembers its frame between runs: saved per window kind in the local UI options
// and, for remote-desktop and camera windows, per peer; debounced by 1 s; restored against the
// screens that exist now (a position off every screen is dropped and the window centred).

#include "last_window_position.h"

#include <task.h>
#include <ui_instance.h>
#include <window_kind.h>

#include <QRectF>

#include <optional>
#include <string>

namespace ui {

inline constexpr double kNewWindowOffset = 30.0;
inline constexpr double kDefaultWindowWidth = 1280, kDefaultWindowHeight = 720;
inline constexpr double kMaxWindowSide = 6480;
inline constexpr std::int64_t kSaveWindowDebounceMs = 1000;
inline constexpr std::int64_t kRestoreStateDelayMs = 300;
inline constexpr const char* kDisableRestoreEnv = "DISABLE_TARNWICK_RESTORE_WINDOW_POSITION";

// "wm_" (with "incoming_" or "outgoing_" in a one-way build) and the kind's name.
std::string windowFrameKey(UiInstance& instance, WindowType type);

// On move, resize, maximize, full screen and close. `windowId` is required for every kind but
// Main; `flush` stores at once instead of after the debounce.
Task<void> saveWindowPosition(UiInstance& instance, WindowType type, std::optional<int> windowId = std::nullopt,
                              bool flush = false);

// Completes once the frame is applied; a saved maximize or full screen follows 300 ms later.
Task<void> restoreWindowPosition(UiInstance& instance, WindowType type, std::optional<int> windowId = std::nullopt,
                                 std::optional<std::string> peerId = std::nullopt,
                                 std::optional<int> display = std::nullopt);

// A remote-desktop or camera window that just received a session: onto the screen and full
// screen when one is given (tryMoveToScreenAndSetFullscreen), else its saved frame for the peer
// and display when it had no tab before; a window already showing sessions keeps its frame.
Task<void> setNewConnectWindowFrame(UiInstance& instance, int windowId, std::string peerId, int tabsBefore,
                                    WindowType type, std::optional<int> display, std::optional<QRectF> screenRect);

// A session window (one with an id) that is not shown: the multi-window facility reads no frame
// of it, and the geometry it takes while hidden (the restored one, applied as it shows) is
// nobody's move, so its moves and resizes save nothing.
bool hiddenSessionWindow(UiInstance& instance, std::optional<int> windowId);

// Saves the window's frame on its moves and resizes (not while hidden), maximize and full-screen
// changes, and at once when it closes; for the instance's life.
void saveFrameOnWindowEvents(UiInstance& instance, WindowType type, std::optional<int> windowId = std::nullopt);

// The saved position when a window of this frame overlaps a screen's available frame by 10 x 10
// at least (or, without screens, lies near the 3840 x 3840 area); none otherwise.
std::optional<std::pair<double, double>> adjustRestoreOffset(UiInstance& instance, std::optional<double> left,
                                                             std::optional<double> top, double width, double height);

} // namespace ui
