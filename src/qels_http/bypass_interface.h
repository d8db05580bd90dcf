#pragma once

// The interface a request must be bound to when VPN bypass applies to its server: nothing while
// the bypass is off (vpn_bypass_enabled), nothing looked up; else the URL's
// host as an IPv4 address (a literal, or the first IPv4 answer of a lookup), handed to
// vpn_bypass_worker_run; the binding's interface name, or nothing. The decision is the one the
// TCP connectors use (qel_common's vpn_bypass hook); tests install a fake there.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>
#include <string>

namespace libtarnwick::qels_http {

// Looks the host up with Asio's resolver without blocking the runtime thread.
boost::asio::awaitable<std::optional<std::string>> resolve_http_host(std::string url);
// The same on a runtime of its own, blocking the calling thread.
std::optional<std::string> resolve_http_host_blocking(const std::string& url);

} // namespace libtarnwick::qels_http
