#pragma once

// The scripted rendezvous server (libs/qel_common/testing/peers/rendezvous_server.js) in one of
// its proxy modes, with the settings that make the daemon use it: "custom-rendezvous-server"
// and "key" (for a WebSocket server, also "allow-websocket" = "Y").

#include "peer_process.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace libtarnwick::common::testing {

class RendezvousProxyPeer
{
public:
    // `argument`: the HTTP port for "proxy" and "proxy-other-first", the error text for "proxy-error".
    RendezvousProxyPeer(const std::string& mode, const std::string& argument, bool websocket = false);
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& key() const { return key_; }
    // Points the options at this server.
    void use() const;
    // The next request it received (blocks until it prints one); null when it ended.
    nlohmann::json next_request();

private:
    std::unique_ptr<qel_common::testing::PeerProcess> process_;
    bool websocket_ = false;
    int port_ = 0;
    std::string key_;
};

} // namespace libtarnwick::common::testing
