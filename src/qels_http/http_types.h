#pragma once

// Requests, responses and failures of the daemon's HTTP clients.

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace libtarnwick::qels_http {

// A streamed body: `on_final_head` runs once the final response head is in (also before an
// empty body), `on_piece` for each piece of the body after it, which then stays out of the
// response. An error from either ends the transfer with that error's text.
struct BodySink
{
    std::function<qel_common::Result<void>(long status)> on_final_head;
    std::function<qel_common::Result<void>(std::string_view piece)> on_piece;
};

// Abort a transfer slower than `bytes_per_second` for `seconds` in a row.
struct LowSpeedLimit
{
    long bytes_per_second = 0;
    long seconds = 0;
};

struct HttpRequest
{
    std::string method = "GET"; // "GET", "POST" or "HEAD"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Reading stops after this many body bytes; the response then says it was cut.
    std::optional<std::size_t> max_body_bytes;
    std::optional<BodySink> sink;
    // The library's read buffer: the largest piece a sink gets.
    std::optional<long> buffer_bytes;
    std::optional<LowSpeedLimit> low_speed;
};

struct HttpResponse
{
    long status = 0;
    std::string body;
    bool body_cut = false;
    // Where the last redirect led (the request URL without one).
    std::string effective_url;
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
