#pragma once

// The public IPv6 discovery: the local address the system would use towards a STUN server when
// that is a global unicast one (2000::/3), else what the STUN servers report, asked over IPv6
// all at once. At most one attempt a minute; the result stays in memory for the process.
// Log target "libtarnwick::common".

#include "result.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace libtarnwick::common {

// One attempt on a runtime of the thread's own; no retry.
void ipv6_probe_thread_body();

// The rate limit, the local check and, when that finds no public address, the STUN queries.
boost::asio::awaitable<void> probe_public_ipv6();

// Asks every STUN server at once; the first IPv6 answer is stored.
boost::asio::awaitable<void> stun_ipv6_task();

// One server: its mapped address (IPv6) and the server text.
boost::asio::awaitable<qel_common::Result<std::pair<boost::asio::ip::udp::endpoint, std::string>>>
stun_ipv6_query(std::string server);

// The first IPv6 address the resolver gives for "host:port".
boost::asio::awaitable<qel_common::Result<boost::asio::ip::udp::endpoint>> resolve_first_ipv6(std::string server);

// The public IPv6 address found last, port 0.
std::optional<boost::asio::ip::udp::endpoint> public_ipv6();

// The STUN servers asked; empty restores default_stun_servers() (also the process-state reset
// does, which forgets the address and the last attempt too).
void set_stun_servers(std::vector<std::string> servers);

} // namespace libtarnwick::common
