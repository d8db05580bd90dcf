#pragma once

// A known remote machine as the core, the address books and the group API describe it, with its
// four JSON forms; and the group API's peer record with its conversion. Lists share the records
// (`std::shared_ptr<Peer>`): an online update changes the one record every view shows.

#include <result.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct Peer
{
    std::string id;
    std::string username;
    std::string hostname;
    std::string platform;
    std::string alias;
    std::string note;
    // Default-initialised, so a brace list naming only the fields above leaves them empty.
    std::string hash{};
    // The password the peer is shared with in a shared address book; empty when none.
    std::string password{};
    std::vector<std::string> tags{};
    bool forceAlwaysRelay = false;
    std::string rdpPort{};
    std::string rdpUsername{};
    // Set by the online answers, never written.
    bool online = false;
    std::string loginName{};
    std::string deviceGroupName{};
    std::optional<bool> sameServer{};

    bool operator==(const Peer&) const = default;

    // Fails with the reason when a key holds a value of the wrong type.
    static qel_common::Result<Peer, std::string> fromJson(const nlohmann::ordered_json& json);
    // A new record with its own tag list; `online` kept.
    static std::shared_ptr<Peer> copy(const Peer& peer);

    nlohmann::ordered_json toJson() const;
    // The stored address-book form; "hash" only when asked for.
    nlohmann::ordered_json toCustomJson(bool includingHash) const;
    nlohmann::ordered_json toGroupCacheJson() const;
    // The alias when there is one, else the id.
    const std::string& getId() const { return alias.empty() ? id : alias; }
};

using PeerList = std::vector<std::shared_ptr<Peer>>;

// A peer as the group API answers it.
struct PeerPayload
{
    std::string id;
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    std::string userName;
    std::string deviceGroupName;
    std::string note;

    static qel_common::Result<PeerPayload, std::string> fromJson(const nlohmann::ordered_json& json);
    qel_common::Result<Peer, std::string> toPeer() const;
    // "Windows", "Linux", "Mac OS", "Android" from the "os" text; none for anything else.
    static std::optional<std::string> platformOf(const nlohmann::ordered_json& os);
};

} // namespace ui
