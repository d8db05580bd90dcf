#pragma once

// Every request to the account server's HTTP API. Each request takes one of two routes, chosen
// anew for it: the core (by default, and always when a proxy is configured), or the App's own
// client (when the local option "enable-ui-http-on-core" is "N" and there is no proxy). Either
// way the caller gets the status, headers and body and reads the status itself; a 4xx or 5xx is
// an answer, not a failure. No authentication is added here.

#include <core_http.h>
#include <result.h>
#include <task.h>
#include <ui_instance.h>

#include <QList>
#include <QSslCertificate>

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace ui {

using helpers::HttpMethod;
using helpers::HttpResponse;
using HttpHeaders = std::map<std::string, std::string>;
using HttpResult = qel_common::Result<HttpResponse>;

inline constexpr auto kDirectRequestLimit = std::chrono::seconds(30);
inline constexpr std::size_t kMaxResponseBytes = 64u << 20;
inline constexpr const char* kHttpTimedOut = "The HTTP request timed out";
inline constexpr const char* kHttpResponseTooLarge = "The HTTP response is too large";

// The own client's trusted authorities of one instance; the system's when none are set (tests
// trust a CA of their own).
struct DirectRouteTrust
{
    QList<QSslCertificate> caCertificates;
};

class HttpService
{
public:
    // Without a header map the request carries {"Content-Type": "application/json"}; a map
    // replaces it whole. Failures: "Exception: " + message for the service's own, the client's
    // error text for transport failures.
    static Task<HttpResult> sendRequest(UiInstance& instance, std::string url, HttpMethod method,
                                        std::optional<HttpHeaders> headers = std::nullopt,
                                        std::optional<std::string> body = std::nullopt);
    // True when the next request would go through the core.
    static Task<bool> usesCoreRoute(UiInstance& instance);
};

namespace http {

Task<HttpResult> get(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers = std::nullopt);
Task<HttpResult> post(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers = std::nullopt,
                      std::optional<std::string> body = std::nullopt);
Task<HttpResult> put(UiInstance& instance, std::string url, HttpHeaders headers, std::string body);
Task<HttpResult> delete_(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers = std::nullopt,
                         std::optional<std::string> body = std::nullopt);

} // namespace http

} // namespace ui
