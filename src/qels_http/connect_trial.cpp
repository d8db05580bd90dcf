/*
 * Tries a HEAD with one TLS choice and calls itself with the next choice when that fails in a way
 * another choice might cure. Each attempt asks for the interface again and builds its own client.
 * Starting from PortableTls with nothing decided, the longest path is three attempts: portable,
 * system, then system accepting an invalid certificate.
 */
#include "connect_trial.h"

#include "bypass_interface.h"
#include "log.h"

namespace libtarnwick::qels_http {
namespace {

constexpr std::string_view kTarget = "libtarnwick::qels_http::http_client";

std::string failed_line(const std::string& key, TlsType tls, const std::string& error)
{
    return "Failed to connect to server " + key + " with " + std::string(qel_common::tls::to_string(tls)) +
           ", err: " + error + ".";
}

} // namespace

BlockingHttpClient http_connect_trial(const std::string& url, const std::string& tls_key, TlsType tls, bool use_cached,
                                      std::optional<bool> accept_invalid, std::optional<bool> fallback_accept_invalid)
{
    namespace log = qel_common::log;
    const auto interface = resolve_http_host_blocking(url);
    const bool accept = accept_invalid.value_or(false);
    auto client = build_blocking_http_client(tls, accept, interface);
    if (use_cached && fallback_accept_invalid) {
        return client;
    }
    HttpRequest head;
    head.method = "HEAD";
    head.url = url;
    const auto result = client.send(std::move(head));
    if (result) {
        log::info(kTarget, "Successfully connected to server " + tls_key + " with " +
                               std::string(qel_common::tls::to_string(tls)));
        // Stores the accept flag used in this attempt, so the recorded choice is the pair that
        // really connected.
        qel_common::tls::record_tls_choice(tls_key, tls, accept);
        return client;
    }
    const auto& failure = result.error();
    // Such a failure, for example too many redirects, does not count against the TLS choice, so
    // nothing else is tried or recorded.
    if (!failure.request_error) {
        log::warn(kTarget, failed_line(tls_key, tls, failure.text));
        return client;
    }
    // Validating choices first: the portable stack, then the system one.
    if (tls == TlsType::PortableTls && !accept && !use_cached) {
        log::warn(kTarget, "Failed to connect to server " + tls_key + ", PortableTls failed: " + failure.text +
                               ", trying SystemTls next");
        // The fallback value becomes the certificate choice, and use_cached is false so that the
        // system stack is really tested.
        return http_connect_trial(url, tls_key, TlsType::SystemTls, false, fallback_accept_invalid,
                                  fallback_accept_invalid);
    }
    // Accepting an invalid certificate only when the choice is still open and the certificate
    // was what failed.
    if (tls != TlsType::Plain && !accept_invalid && failure.certificate_error) {
        log::warn(kTarget, "Failed to connect to server " + tls_key + ", " +
                               std::string(qel_common::tls::to_string(tls)) + " failed: " + failure.text +
                               ", trying accept invalid cert");
        // Passing true settles the certificate choice, so this branch cannot be taken a second
        // time.
        return http_connect_trial(url, tls_key, tls, use_cached, true, fallback_accept_invalid);
    }
    log::error(kTarget, failed_line(tls_key, tls, failure.text));
    return client;
}

} // namespace libtarnwick::qels_http
