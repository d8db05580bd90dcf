/*
 * Starts the scripted server as a child process and learns its port and key from the first line it
 * prints. The constructor waits for that line, so the peer is ready for use() when it returns;
 * later lines are requests, read one at a time by next_request.
 */
#include "rendezvous_proxy_peer.h"

#include "config/option_scopes.h"
#include "peers.h"

#include <sstream>

namespace libtarnwick::common::testing {

RendezvousProxyPeer::RendezvousProxyPeer(const std::string& mode, const std::string& argument, bool websocket)
    : websocket_(websocket)
{
    const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/rendezvous_server.js";
    // The "-" fills the place of an empty argument, so that "ws" stays in the position after it.
    std::vector<std::string> argv{"/usr/bin/env", "node", script.string(), mode, argument.empty() ? "-" : argument};
    if (websocket) {
        argv.emplace_back("ws");
    }
    process_ = std::make_unique<qel_common::testing::PeerProcess>(argv, script.parent_path());
    // Without a line port_ stays 0, and started() then returns false.
    if (const auto line = process_->read_line()) {
        std::istringstream fields(*line);
        fields >> port_ >> key_;
    }
}

void RendezvousProxyPeer::use() const
{
    namespace config = qel_common::config;
    // A WebSocket endpoint is the rendezvous port + 2.
    config::set_option("custom-rendezvous-server", "127.0.0.1:" + std::to_string(websocket_ ? port_ - 2 : port_));
    config::set_option("key", key_);
    if (websocket_) {
        config::set_option("allow-websocket", "Y");
    }
}

nlohmann::json RendezvousProxyPeer::next_request()
{
    const auto line = process_->read_line();
    return line ? nlohmann::json::parse(*line) : nlohmann::json();
}

} // namespace libtarnwick::common::testing
