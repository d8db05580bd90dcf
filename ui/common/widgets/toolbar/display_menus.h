#pragma once

// The entry lists of the session's display and keyboard menus: view style, image quality, codec,
// cursor, display and keyboard toggles. Each reads the session's values when its menu opens and
// gives plain records; a toggle is read from the core and changed only by asking the core to
// invert it. The asynchronous builders give no entries once the session root is gone.

#include "menu_records.h"

#include <task.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class FFI;

using RadioEntries = std::vector<TRadioMenu<std::string>>;
using ToggleEntries = std::vector<TToggleMenu>;

Task<RadioEntries> toolbarViewStyle(std::weak_ptr<FFI> root);
Task<RadioEntries> toolbarImageQuality(std::string peerId, std::weak_ptr<FFI> root);
// None when the peer reports no codec of its own, or a malformed availability.
Task<RadioEntries> toolbarCodec(std::weak_ptr<FFI> root);
Task<ToggleEntries> toolbarCursor(std::string peerId, std::weak_ptr<FFI> root);
Task<ToggleEntries> toolbarDisplayToggle(std::string peerId, std::weak_ptr<FFI> root);
ToggleEntries toolbarKeyboardToggles(const std::shared_ptr<FFI>& root);

} // namespace ui
