#pragma once

// A peer record as the API server and the core describe it. Here only the fields the shared
// search and views read; the peer-record work completes it.

#include <string>

namespace ui {

struct Peer
{
    std::string id;
    std::string username;
    std::string hostname;
    std::string platform;
    std::string alias;
    std::string note;

    bool operator==(const Peer&) const = default;
};

} // namespace ui
