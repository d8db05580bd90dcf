#pragma once

// The demo's peer lists for the connection pane's views: the load events of the recent,
// favourite and LAN lists hold the profile's own peers followed by believable others, and the
// online answers find the profile's peers and a few of the others online.

#include "control.h"
#include "profile.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace standin_core {

// None for a call the lists do not answer.
std::optional<CoreValue> demoPeerListCall(std::string_view method, const RecordedCall& call,
                                          const nlohmann::ordered_json& profilePeers, std::vector<StreamPost>& posts);

} // namespace standin_core
