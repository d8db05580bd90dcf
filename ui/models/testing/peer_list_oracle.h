#pragma once

// What the general JSON path makes of a "peers" text, record by record: the reference the
// one-pass reader is checked against.

#include <peer.h>

#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

// The records, or nothing when the JSON path refuses the list.
inline std::optional<std::vector<Peer>> peersByJsonPath(const std::string& text)
{
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    std::vector<Peer> out;
    for (const auto& item : json) {
        auto peer = Peer::fromJson(item);
        if (!peer) {
            return std::nullopt;
        }
        out.push_back(*peer);
    }
    return out;
}

inline std::vector<Peer> peerValues(const PeerList& list)
{
    std::vector<Peer> out;
    for (const auto& peer : list) {
        out.push_back(*peer);
    }
    return out;
}

} // namespace ui::testing
