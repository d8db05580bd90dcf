#pragma once

// The API server's address and JSON POSTs to it: direct over HTTP, through the rendezvous
// server when "use-raw-tcp-for-api" says so, and through it as a fallback after a failed or 5xx
// direct request to the API server. The caller gets the body text; the status only steers.

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace libtarnwick::common {

// A root process holds the answer in memory: the direct leg reads no more than this.
inline constexpr std::size_t kApiResponseMaxBytes = 1 << 20;
inline constexpr std::string_view kApiResponseTooLarge = "API response too large";

// The built-in switch, "" when absent.
std::string get_buildin_option(std::string_view key);
// `custom`, else the rendezvous server set in this process, else "".
std::string get_custom_rendezvous_server(std::string_view custom);
// The base URL without a trailing "/", "" when device registration is off.
std::string api_server_url(std::string_view api, std::string_view custom);
// Whether `url`'s host is the configured API server's (never the public service's).
bool is_api_server_url(std::string_view url);
// Scheme, host, a non-default port and the path: never credentials, query or fragment.
std::string url_for_log(std::string_view url);

// The direct leg: the status and the body (invalid UTF-8 replaced), or the HTTP error.
boost::asio::awaitable<qel_common::Result<std::pair<std::uint16_t, std::string>>>
post_over_http(std::string url, std::string body, std::string header);

boost::asio::awaitable<qel_common::Result<std::string>> post_api_request(std::string url, std::string body,
                                                                         std::string header);

} // namespace libtarnwick::common
