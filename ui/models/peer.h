#pragma once

// A peer record as the API server and the core describe it. Here the fields the shared search,
// the views and the address-book dialogs read; the peer-record work completes it.

#include <nlohmann/json.hpp>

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
    std::string loginName{};
    std::string device_group_name{};
    bool same_server = false;

    bool operator==(const Peer&) const = default;

    nlohmann::ordered_json toJson() const
    {
        return {{"id", id},
                {"hash", hash},
                {"password", password},
                {"username", username},
                {"hostname", hostname},
                {"platform", platform},
                {"alias", alias},
                {"tags", tags},
                {"forceAlwaysRelay", forceAlwaysRelay},
                {"rdpPort", rdpPort},
                {"rdpUsername", rdpUsername},
                {"loginName", loginName},
                {"device_group_name", device_group_name},
                {"note", note},
                {"same_server", same_server}};
    }
};

} // namespace ui
