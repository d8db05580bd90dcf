#pragma once

// A JSON POST with TLS fallback: validating attempts first (the given TLS choice, or PortableTls
// then SystemTls), each retry only after a request error; then, when accepting invalid
// certificates is still open and the last attempt failed certificate verification, the same
// choices accepting them. The choice that answered is recorded under the TLS key.

#include "http_types.h"
#include "tls/tls_choice.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace libtarnwick::common {

// Any status is success. `header` is "Name: value" (exactly one ": "), or "" for none. With
// `max_body_bytes`, reading stops there and the response says it was cut.
boost::asio::awaitable<qels_http::HttpResult>
http_json_request(std::string url, std::string body, std::string header, std::string tls_key,
                  std::optional<qel_common::tls::TlsType> tls, std::optional<bool> accept_invalid,
                  std::optional<std::size_t> max_body_bytes = std::nullopt);

} // namespace libtarnwick::common
