#pragma once

// HTTP requests carried through the rendezvous server: a fresh connection, the signed key
// exchange, one TcpProxyRequest out and one TcpProxyResponse back, all within 36 s.

#include "rendezvous/envelope.h"
#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::common {

// The whole request, connect to answer.
inline constexpr std::uint64_t kTcpProxyDeadlineMs = 36'000;
inline constexpr std::uint64_t kTcpProxyConnectTimeoutMs = 18'000;
inline constexpr std::string_view kTcpProxyTimedOut = "TCP proxy request timed out";

// The extra header line ("Name: value", exactly one ": ") as entries: alone when it is a
// content type, else after "Content-Type: application/json".
std::vector<qel_common::rendezvous::HeaderEntry> proxy_request_headers(std::string_view header);

// The option "key", else the built-in server key.
std::string rendezvous_server_key();

// The response the rendezvous server carried back, or the error of the step that failed.
boost::asio::awaitable<qel_common::Result<qel_common::rendezvous::TcpProxyResponse>>
tcp_proxy_request(std::string method, std::string url, std::vector<qel_common::rendezvous::HeaderEntry> headers,
                  std::string body);

// A POST through the rendezvous server: the answer's body (invalid UTF-8 replaced) whatever its
// status, or "TCP proxy error: " + the server's error text.
boost::asio::awaitable<qel_common::Result<std::string>> post_over_tcp_proxy(std::string url, std::string body,
                                                                            std::string header);

} // namespace libtarnwick::common
