#pragma once

// TCP connections that carry rendezvous messages: to "host:port" directly (address by address,
// through the VPN-bypass hook) or through the configured HTTP, HTTPS or SOCKS5 proxy. The
// time-out applies to each step on its own; dropping the operation closes every socket it opened.
// The result is a Tcp message stream with no key, no send time-out and a fresh codec, whose
// local address is that of the carrying socket (for a proxy, the one connected to the proxy).

#include "result.h"
#include "stream/message_stream.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace qel_common::socket_client {

boost::asio::awaitable<Result<stream::MessageStream>>
proxy_aware_tcp_connect(std::string target, std::optional<tcp::SocketAddress> local, std::uint64_t timeout_ms);

// One destination, at most two attempts (a second only after a forgotten bypass decision).
boost::asio::awaitable<Result<stream::MessageStream>> connect_direct_timeout(tcp::SocketAddress destination,
                                                                             std::optional<tcp::SocketAddress> local,
                                                                             std::uint64_t timeout_ms);

} // namespace qel_common::socket_client
