#include "api_request.h"

#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "config/ui_options_cache.h"
#include "constants.h"
#include "debug_text.h"
#include "http_client.h"
#include "http_json_request.h"
#include "log.h"
#include "public_service.h"
#include "socket_client/address_text.h"
#include "tcp_proxy_request.h"
#include "tls/tls_choice.h"
#include "url/url.h"
#include "utf8.h"

#include <algorithm>
#include <cctype>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
namespace config = qel_common::config;
using qel_common::ErrorKind;
using qel_common::make_error;
using qel_common::Result;
constexpr std::string_view kTarget = "libtarnwick::common";

std::string lower_ascii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool websocket_allowed()
{
    return config::get_option("allow-websocket") == "Y";
}

} // namespace

std::string get_buildin_option(std::string_view key)
{
    return config::builtin_settings().get(key);
}

std::string get_custom_rendezvous_server(std::string_view custom)
{
    if (!custom.empty()) {
        return std::string(custom);
    }
    return config::rendezvous_server_override();
}

std::string api_server_url(std::string_view api, std::string_view custom)
{
    if (config::device_registration_disabled()) {
        return {};
    }
    std::string base;
    if (!api.empty()) {
        base = std::string(api);
    } else if (const auto server = get_custom_rendezvous_server(custom); !server.empty()) {
        const auto moved = qel_common::socket_client::add_port_offset(server, -2);
        base = moved == server ? "http://" + server + ":" + std::to_string(qel_common::API_PORT) : "http://" + moved;
    } else {
        base = std::string(qel_common::DEFAULT_API_URL);
    }
    if (base.ends_with('/')) {
        base.pop_back();
    }
    const std::string port = ":" + std::to_string(qel_common::API_PORT);
    if (base.size() >= 6 && base.starts_with("https") && base.ends_with(port) &&
        get_buildin_option("allow-https-21114") != "Y") {
        for (auto at = base.find(port); at != std::string::npos; at = base.find(port, at)) {
            base.erase(at, port.size());
        }
    }
    return base;
}

bool is_api_server_url(std::string_view url)
{
    const auto base =
        api_server_url(config::ui_cached_option("api-server"), config::ui_cached_option("custom-rendezvous-server"));
    if (base.empty() || is_public_service_host(base)) {
        return false;
    }
    const auto target = qel_common::url::parse(url);
    const auto server = qel_common::url::parse(base);
    if (!target || !server || !target->host || !server->host) {
        return false;
    }
    return lower_ascii(target->host->serialize()) == lower_ascii(server->host->serialize());
}

std::string url_for_log(std::string_view url)
{
    const auto parsed = qel_common::url::parse(url);
    if (!parsed || !parsed->host) {
        return "<invalid-url>";
    }
    auto text = parsed->scheme + "://" + parsed->host->serialize();
    if (parsed->port) {
        text += ":" + std::to_string(*parsed->port);
    }
    return text + parsed->path_text();
}

asio::awaitable<Result<std::pair<std::uint16_t, std::string>>> post_over_http(std::string url, std::string body,
                                                                              std::string header)
{
    auto tls_key = qels_http::url_for_tls(url, config::socks_settings());
    const auto tls = qel_common::tls::tls_type_for_url(tls_key);
    const auto accept_invalid = qel_common::tls::accept_invalid_cert_for_url(tls_key);
    auto result = co_await http_json_request(std::move(url), std::move(body), std::move(header), std::move(tls_key),
                                             tls, accept_invalid, kApiResponseMaxBytes);
    if (!result) {
        co_return make_error(ErrorKind::Other, result.error().text);
    }
    if (result->body_cut) {
        co_return make_error(ErrorKind::InvalidData, std::string(kApiResponseTooLarge));
    }
    co_return std::pair{static_cast<std::uint16_t>(result->status), qel_common::utf8::to_lossy(result->body)};
}

asio::awaitable<Result<std::string>> post_api_request(std::string url, std::string body, std::string header)
{
    if (get_buildin_option("use-raw-tcp-for-api") == "Y" && !websocket_allowed() && is_api_server_url(url)) {
        co_return co_await post_over_tcp_proxy(std::move(url), std::move(body), std::move(header));
    }
    auto direct = co_await post_over_http(url, body, header);
    if ((!direct || direct->first >= 500) && !websocket_allowed() && is_api_server_url(url)) {
        const auto outcome = direct ? "Ok(" + std::to_string(direct->first) + ")"
                                    : "Err(" + qel_common::debug_quoted(direct.error().text) + ")";
        qel_common::log::warn(kTarget, "HTTP POST to " + url_for_log(url) + " failed or 5xx (result: " + outcome +
                                           "), trying TCP proxy fallback");
        auto fallback = co_await post_over_tcp_proxy(url, std::move(body), std::move(header));
        if (fallback) {
            co_return std::move(*fallback);
        }
        qel_common::log::warn(kTarget, "TCP proxy fallback also failed: " + fallback.error().text);
    }
    if (!direct) {
        co_return direct.error();
    }
    co_return std::move(direct->second);
}

} // namespace libtarnwick::common
