/*
 * Sends one POST through a list of attempts, each a TLS choice plus whether invalid certificates
 * are accepted. The interface is resolved and the request built once, then the list is walked with
 * a new client per attempt, and the first response ends it. The result of one attempt decides
 * whether the next may start. The list can grow during the walk, when the validating attempts have
 * run out.
 */
#include "http_json_request.h"

#include "bypass_interface.h"
#include "http_client.h"
#include "log.h"

#include <vector>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
using qel_common::tls::TlsType;
using qels_http::HttpResult;
constexpr std::string_view kTarget = "libtarnwick::common";

// The header is used only with exactly one ": " in it. "X-When: 12:30" splits there, "A: b: c" is
// dropped without a message, and Content-Type is added either way.
std::vector<std::pair<std::string, std::string>> request_headers(const std::string& header)
{
    std::vector<std::pair<std::string, std::string>> headers;
    if (!header.empty()) {
        const auto first = header.find(": ");
        if (first != std::string::npos && header.find(": ", first + 2) == std::string::npos) {
            headers.emplace_back(header.substr(0, first), header.substr(first + 2));
        }
    }
    headers.emplace_back("Content-Type", "application/json");
    return headers;
}

struct Attempt
{
    TlsType tls;
    bool accept_invalid;
};

} // namespace

// The strings are taken by value because the coroutine frame must own them across each co_await.
asio::awaitable<HttpResult> http_json_request(std::string url, std::string body, std::string header,
                                              std::string tls_key, std::optional<TlsType> tls,
                                              std::optional<bool> accept_invalid,
                                              std::optional<std::size_t> max_body_bytes)
{
    const auto interface = co_await qels_http::resolve_http_host(url);
    qels_http::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = request_headers(header);
    request.body = std::move(body);
    request.max_body_bytes = max_body_bytes;

    std::vector<TlsType> choices;
    if (tls) {
        choices = {*tls};
    } else {
        choices = {TlsType::PortableTls, TlsType::SystemTls};
    }
    std::vector<Attempt> attempts;
    for (const auto choice : choices) {
        attempts.push_back({choice, accept_invalid.value_or(false)});
    }
    HttpResult result = qels_http::HttpFailure{};
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        // A copy, because the push_back below can move the vector's storage.
        const auto attempt = attempts[i];
        if (i > 0) {
            const auto& failure = result.error();
            if (!failure.request_error) {
                break;
            }
            // With two choices, attempts 0 and 1 validate and 2 and 3 accept. This check stops the
            // walk between 1 and 2 unless attempt 1 failed on the certificate, so a refused
            // connection does not lead to the accepting ones.
            if (attempt.accept_invalid && !attempts[i - 1].accept_invalid) {
                if (!failure.certificate_error) {
                    break;
                }
            }
            qel_common::log::warn(
                kTarget, "HTTP request failed: " + failure.text +
                             (attempt.accept_invalid
                                  ? ", try again, danger accept invalid cert"
                                  : ", try again with " + std::string(qel_common::tls::to_string(attempt.tls))));
        }
        const auto client = co_await qels_http::build_http_client(attempt.tls, attempt.accept_invalid, interface);
        result = co_await client.send(request);
        if (result) {
            qel_common::tls::record_tls_choice(tls_key, attempt.tls, client.settings().accept_invalid);
            co_return result;
        }
        // After the last validating attempt, accepting invalid certificates while that is open.
        if (i + 1 == attempts.size() && !accept_invalid && !attempt.accept_invalid && attempt.tls != TlsType::Plain) {
            // Runs at most once: the added attempts have accept_invalid set, which fails the
            // condition above.
            for (const auto choice : choices) {
                attempts.push_back({choice, true});
            }
        }
    }
    co_return result;
}

} // namespace libtarnwick::common
