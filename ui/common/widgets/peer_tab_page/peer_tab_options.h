#pragma once

// The peer pane's stored choices, written without waiting (a failure is logged), and the reading
// of "peer-card-ui-type".

#include <peer_tab_model.h>
#include <text_helpers.h>
#include <ui_instance.h>

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// The translation of `key`.

void storeLocalUiOption(UiInstance& instance, const std::string& key, const std::string& value);
void storeLocalOption(UiInstance& instance, const std::string& key, const std::string& value);

// "0" grid, "1" tile, any other decimal number list; a text that is no number gives nothing (the
// layout stays as it is).
std::optional<PeerUiType> peerUiTypeFromOption(std::string_view text);

} // namespace ui
