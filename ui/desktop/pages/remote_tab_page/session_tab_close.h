#pragma once

// How tabs and the window close in the session windows with one tab per peer (remote desktop,
// camera): the end-of-connection note before a tab goes, the "close all tabs?" confirmation, and
// the window closing itself after its last tab.

#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

inline constexpr int kLoopCloseRounds = 20;
inline constexpr std::int64_t kLoopCloseIntervalMs = 100;

// `handleWindowCloseButton`: whether the window may close. One tab: its note, a cancel answers
// false; then at most one tab: all removed, true; several: "Disconnect all devices?" while
// "enable-confirm-closing-tabs" is on (unless "N"), all removed only when confirmed.
Task<bool> handleWindowCloseButton(UiInstance& instance, std::shared_ptr<DesktopTabController> controller);

// `loopCloseWindow`: up to 20 rounds 100 ms apart, each asking the facility to close the
// window, until the window has a tab again or is hidden.
Task<void> loopCloseWindow(UiInstance& instance, std::weak_ptr<DesktopTabController> controller, int windowId);

// `onRemoveId`, the controller's removal callback: the close loop when no tab is left, the
// peer's connection type removed, its relative-mouse flag cleared (`clearRelativeMouse`, the
// remote-desktop window) and the remote count written.
void onRemoveId(UiInstance& instance, const std::shared_ptr<DesktopTabController>& controller, int windowId,
                const std::string& key, bool clearRelativeMouse);

// `_update_remote_count`: the tab count into `RemoteCountState`; answers it.
int updateRemoteCount(UiInstance& instance, const DesktopTabController& controller);

} // namespace ui
