#pragma once

// The VPN bypass's system calls with chosen answers: the local address of the route, pins that
// are recorded (and fail on demand), probes that answer per interface name (and may take time on
// the process clock). Each records what it was asked.

#include "vpn_bypass/bypass_seams.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qel_common::testing {

class FakeRouteProbe final : public vpn_bypass::RouteProbe
{
public:
    void set_local(std::optional<boost::asio::ip::address_v4> local);
    std::optional<boost::asio::ip::address_v4> local_address_towards(boost::asio::ip::address_v4 destination) override;

private:
    std::mutex mutex_;
    std::optional<boost::asio::ip::address_v4> local_;
};

class FakeSocketPinner final : public vpn_bypass::SocketPinner
{
public:
    // Every later pin fails with `error`; none makes them succeed again.
    void fail_with(std::optional<Error> error);
    Result<void> pin(int socket, const vpn_bypass::BypassChoice& choice) override;
    std::vector<std::string> pins() const;

private:
    mutable std::mutex mutex_;
    std::optional<Error> error_;
    std::vector<std::string> pins_;
};

class FakeProbeConnector final : public vpn_bypass::ProbeConnector
{
public:
    struct Call
    {
        std::string name;
        boost::asio::ip::tcp::endpoint server;
        std::chrono::milliseconds timeout;
    };
    // Probes through `name` give `outcome` (unlisted names reach the server) after `delay` on the
    // process clock.
    void answer(const std::string& name, Result<void> outcome, std::chrono::milliseconds delay = {});
    Result<void> connect(const vpn_bypass::BypassChoice& choice, const boost::asio::ip::tcp::endpoint& server,
                         std::chrono::milliseconds timeout) override;
    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<Result<void>, std::chrono::milliseconds>> answers_;
    std::vector<Call> calls_;
};

} // namespace qel_common::testing
