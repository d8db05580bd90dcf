#pragma once

// HTTP requests the core sends on the UI's behalf: the request is handed over with
// mainHttpRequest and its state polled with mainGetHttpStatus every 100 ms until the final
// answer. The core knows a request only by its URL text, so requests for one URL take turns
// process-wide, first come first served; each turn ends at the final answer, a failure, or 30 s
// after the request was handed over.

#include "pending.h"
#include "tarnwick_impl.h"

#include <result.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace helpers {

using qel_common::Result;

struct HttpResponse
{
    std::int64_t statusCode = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    // The status line's text; the core's answers have none.
    std::optional<std::string> reasonPhrase{};

    friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

enum class HttpMethod
{
    get,
    post,
    put,
    delete_,
};

// "get", "post", "put", "delete".
std::string_view methodName(HttpMethod method);

inline constexpr auto kHttpPollInterval = std::chrono::milliseconds(100);
inline constexpr auto kHttpTurnLimit = std::chrono::seconds(30);
inline constexpr const char* kHttpRequestFailed = "The HTTP request failed";

// Without headers, {"Content-Type":"application/json"}. Fails with "The HTTP request failed" when
// the core gives up or the turn runs out, and with the parse message for an answer that is not a
// response. The api and its instance outlive the request.
bridge::Pending<HttpResponse> sendThroughCore(bridge::TarnwickImpl& api, std::string url, HttpMethod method,
                                              std::optional<std::map<std::string, std::string>> headers,
                                              std::optional<std::string> body);

// The final answer: an object with "status_code" (integer), "headers" (object of texts) and
// "body" (text). Otherwise logs the text and the error and fails with "Failed to parse response."
// followed by a line break and the text.
Result<HttpResponse, std::string> parseHttpResponse(std::string_view text);

} // namespace helpers
