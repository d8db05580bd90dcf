#pragma once

// Window titles and tab labels: "File Transfer - Varno", "Demo peer@demo-host - View Camera - Varno".

#include <ui_instance.h>
#include <window_kind.h>

#include <optional>
#include <string>

namespace ui {

// The app name, after the kind's prefix ("Remote Desktop - "); the window's own kind without
// `overrideType`.
std::string getWindowName(UiInstance& instance, std::optional<WindowType> overrideType = std::nullopt);
// The peer's tab label, " - ", and the window name.
std::string getWindowNameWithId(UiInstance& instance, const std::string& peerId,
                                std::optional<WindowType> overrideType = std::nullopt);
// The alias (the peer id when empty), with "@" and the stored hostname unless it already holds it
// in any letter case.
std::string getDesktopTabLabel(UiInstance& instance, const std::string& peerId, const std::string& alias);

// Every space as a no-break space (U+00A0).
std::string nonBreaking(const std::string& text);

} // namespace ui
