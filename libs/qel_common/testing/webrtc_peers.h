#pragma once

// The real far ends of the WebRTC tests: werift (testing/peers/webrtc_peer.js) driven by JSON
// lines, and coturn as STUN and TURN server on 198.51.100.1:3478. Both run inside the test's
// network namespace; a missing one is a failure naming its package.

#include "server_process.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace qel_common::testing {

// Empty when node, werift and turnserver are present, else what to install.
std::string missing_webrtc_peers();

class WeriftPeer
{
public:
    WeriftPeer();
    ~WeriftPeer();
    WeriftPeer(const WeriftPeer&) = delete;
    WeriftPeer& operator=(const WeriftPeer&) = delete;

    // One command; its reply (an "error" member when it failed). Events read meanwhile are kept.
    nlohmann::json request(const nlohmann::json& command);
    // The first event (kept or new) that `match` accepts, removed from the kept ones.
    std::optional<nlohmann::json> wait_event(const std::function<bool(const nlohmann::json&)>& match,
                                             std::chrono::milliseconds limit = std::chrono::seconds{20});
    std::optional<nlohmann::json> wait_event(const std::string& name, const std::string& label = {},
                                             std::chrono::milliseconds limit = std::chrono::seconds{20});
    // Every kept event of this name, removed.
    std::vector<nlohmann::json> take_events(const std::string& name);

private:
    std::optional<nlohmann::json> read_line(std::chrono::steady_clock::time_point until);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
    std::deque<nlohmann::json> events_;
};

class Coturn
{
public:
    static constexpr const char* kAddress = "198.51.100.1";
    static constexpr const char* kUser = "varno";
    static constexpr const char* kPassword = "relay-test";

    explicit Coturn(const std::filesystem::path& scratch);
    bool ready() const { return ready_; }
    std::string log() const { return server_->log(); }
    // The "ice-servers" text naming only this server, as STUN and as TURN.
    static std::string ice_servers();
    // The same list in werift's form.
    static nlohmann::json werift_ice();

private:
    std::unique_ptr<ServerProcess> server_;
    bool ready_ = false;
};

} // namespace qel_common::testing
