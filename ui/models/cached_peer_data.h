#pragma once

// The state a session keeps so that a tab moved to another window takes over without waiting for
// the peer to repeat it; the window that gives the tab up answers "get_cached_session_data" with
// toString(), the taking window reads it with fromString().

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct CachedPeerData
{
    using Json = nlohmann::ordered_json;

    // Always written empty and not used when read.
    Json updatePrivacyMode = Json::object();
    // The last "peer_info" event without its "resolutions".
    Json peerInfo = Json::object();
    // The latest "cursor_data" event of each cursor id, in the order of their latest arrival.
    std::vector<Json> cursorDataList;
    Json lastCursorId = Json::object();
    std::map<std::string, bool> permissions;
    bool secure = false;
    bool direct = false;
    std::string streamType;

    // Replaces the entry of the event's "id", and moves it last: a long session shows the same
    // few cursors over and over.
    void addCursorData(Json event);

    // The eight keys in the order above.
    std::string toString() const;
    // Every key present and of its type, else none (logged).
    static std::optional<CachedPeerData> fromString(std::string_view text);

    friend bool operator==(const CachedPeerData&, const CachedPeerData&) = default;
};

} // namespace ui
