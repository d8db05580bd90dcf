#pragma once

// The interface a request must be bound to when VPN bypass applies to its server: the URL's
// host as an IPv4 address (a literal, or the first IPv4 answer of a lookup), handed to the
// VPN-bypass decision. Until the bypass itself is built the decision answers "no bypass";
// tests install their own.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <optional>
#include <string>

namespace libtarnwick::qels_http {

// The bypass decision for an IPv4 destination: the physical interface's name, or none.
using BypassDecision =
    std::function<boost::asio::awaitable<std::optional<std::string>>(boost::asio::ip::tcp::endpoint destination)>;
// nullptr restores the default; the process-state reset does too.
void set_bypass_decision(BypassDecision decision);

// Looks the host up with Asio's resolver without blocking the runtime thread.
boost::asio::awaitable<std::optional<std::string>> resolve_http_host(std::string url);
// The same on a runtime of its own, blocking the calling thread.
std::optional<std::string> resolve_http_host_blocking(const std::string& url);

} // namespace libtarnwick::qels_http
