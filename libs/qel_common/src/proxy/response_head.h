#pragma once

// An HTTP/1.x response-head parser with room for 16 header fields. Only the status code is
// returned; the reason phrase and the fields are checked for form and dropped.

#include "proxy_error.h"

#include <cstdint>
#include <string_view>

namespace qel_common::proxy {

inline constexpr std::size_t kMaxResponseHeaders = 16;

// The status of a complete head (ending in an empty line): HttpParseError for a malformed head
// or 17 fields or more, NoHttpCode for a head without a status line.
ProxyResult<std::uint16_t> parse_response_head(std::string_view head);

} // namespace qel_common::proxy
