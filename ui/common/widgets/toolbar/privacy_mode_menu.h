#pragma once

// The privacy-mode entries of the display menu and the rule that decides whether displays may be
// switched while privacy mode is on. The implementations come from the peer
// ("supported_privacy_mode_impl"): what is not a list of [key, name] text pairs is not offered.
// Every toggle stamps the window's last privacy-mode toggle time.

#include "menu_records.h"

#include <peer_info.h>
#include <rx.h>
#include <ui_instance.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class FFI;

inline constexpr const char* kDefaultPrivacyModeImpl = "privacy_mode_impl_mag";

// `privacyMode` is the peer's active implementation key, empty when off.
std::vector<TToggleMenu> toolbarPrivacyMode(const Rx<std::string>& privacyMode, const std::shared_ptr<FFI>& root);

bool allowDisplaySwitchInPrivacyMode(UiInstance& instance, const PeerInfo& pi, const std::string& implKey);

} // namespace ui
