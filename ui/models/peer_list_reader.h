#pragma once

// A one-pass reader of the "peers" text straight into shared records, for the lists the core
// sends on every load. It takes only the plain shape those lists have (an array of objects whose
// known keys hold texts, text lists, booleans or null) and gives up on anything else, so the
// general JSON path reads every other text exactly as before.

#include "peer.h"

#include <optional>
#include <string_view>

namespace ui {

// The records of `text`, or nothing when the text leaves the plain shape (any fault included).
std::optional<PeerList> readPlainPeerList(std::string_view text);

} // namespace ui
