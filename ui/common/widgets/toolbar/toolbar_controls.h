#pragma once

// The session control entries of the remote toolbar's control menu, built for one session each
// time the menu opens: elevation, OS password (with its pencil), clipboard keystrokes, the reset
// of the Wayland keyboard choice, sessions of other kinds to the same peer, note, system keys,
// restart, lock, input blocking, switch sides, refresh and screenshot. Every action goes through
// the core or the shell's dialogs; none throws, and a failing core call is only logged.

#include "menu_records.h"

#include <core_result.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class FFI;

inline constexpr std::int64_t kScreenshotBusyMs = 30000;

std::vector<TTextMenu> toolbarControls(const std::string& peerId, const std::shared_ptr<FFI>& root);

// The two actions of the OS Password entry; the pencil's press comes first in the same click.
void handleOsPasswordEditIcon(const std::shared_ptr<FFI>& root);
Task<void> handleOsPasswordAction(std::weak_ptr<FFI> root);

// Types the clipboard's plain text on the peer as it is; an empty clipboard sends nothing.
Task<CoreResult<void>> sendClipboardKeystrokes(UiInstance& instance, bridge::SessionId session);

// The input-blocking entry's label for the peer's block-input state; the menu rebuilds it as the
// state changes while it is open.
std::string inputBlockingLabel(UiInstance& instance, bool blocked);

} // namespace ui
