#pragma once

// Requests, responses and failures of the daemon's HTTP clients.

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace libtarnwick::qels_http {

struct HttpRequest
{
    std::string method = "GET"; // "GET", "POST" or "HEAD"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Reading stops after this many body bytes; the response then says it was cut.
    std::optional<std::size_t> max_body_bytes;
};

struct HttpResponse
{
    long status = 0;
    std::string body;
    bool body_cut = false;
};

struct HttpFailure
{
    std::string text;
    // The failure came before the final response head: lookup, connect, proxy, TLS handshake,
    // certificate, send, or receive before the head.
    bool request_error = false;
    bool certificate_error = false;
};

using HttpResult = qel_common::Result<HttpResponse, HttpFailure>;

} // namespace libtarnwick::qels_http
