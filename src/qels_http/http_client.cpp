/*
 * Turns a TLS choice, the stored proxy settings and an optional interface into client settings,
 * and sends requests with them. Both builders take one path: copy the time-outs under the lock,
 * collect binding and trust store, parse the proxy URL if one is configured, then merge the
 * results. The builders have no error result: a trust store failure without a proxy falls back to
 * library defaults, while a failure with a proxy is stored and returned by send. The async and
 * blocking sides differ in their time-outs, in how they wait for the parse and in how they drive
 * the transfer.
 */
#include "http_client.h"

#include "async_transfer.h"
#include "config/option_scopes.h"
#include "constants.h"
#include "log.h"
#include "process_state.h"
#include "proxy/proxy_url.h"
#include "runtime/block_on.h"
#include "trust_store.h"

#include <mutex>

namespace libtarnwick::qels_http {
namespace {

namespace asio = boost::asio;
constexpr std::string_view kTarget = "libtarnwick::qels_http::http_client";

struct Timeouts
{
    HttpTimeouts async{qel_common::HTTP_CONNECT_TIMEOUT_MS, qel_common::HTTP_ASYNC_TOTAL_TIMEOUT_MS};
    // A connect time of 0 sets no separate limit, so the total alone bounds a blocking request.
    HttpTimeouts blocking{0, qel_common::HTTP_BLOCKING_TOTAL_TIMEOUT_MS};
};

std::mutex g_timeouts_mutex;
Timeouts g_timeouts;

// The variable exists so that the registration runs during static initialisation.
const bool g_reset_registered = qel_common::process_state::register_reset([] {
    std::lock_guard lock(g_timeouts_mutex);
    // Assigning {} applies the member initialisers of Timeouts, so this restores the default
    // limits and not zeros.
    g_timeouts = {};
});

// The client settings before the proxy: binding and trust store of the TLS choice.
qel_common::Result<ClientSettings> base_settings(TlsType tls, bool accept_invalid, std::optional<std::string> interface,
                                                 HttpTimeouts timeouts)
{
    ClientSettings settings;
    settings.tls = tls;
    // Plain keeps the library's certificate checking whatever the flag says.
    settings.accept_invalid = tls != TlsType::Plain && accept_invalid;
    settings.interface = std::move(interface);
    settings.timeouts = timeouts;
    const auto sources = trust_sources();
    // SystemTls needs only a file name, PortableTls needs the PEM text itself, and Plain sets
    // neither. Reading the PEM is the one step here that can return an error.
    if (tls == TlsType::SystemTls) {
        settings.system_ca_file = sources.system_ca_file();
    } else if (tls == TlsType::PortableTls) {
        auto pem = sources.portable_pem();
        if (!pem) {
            return pem.error();
        }
        settings.portable_pem = std::move(*pem);
    }
    return settings;
}

// The result carries no TLS or proxy settings. That is enough because send looks at the failure
// text before it makes a transfer.
ClientSettings failed(HttpTimeouts timeouts, std::string prefix, const std::string& error)
{
    qel_common::log::info(kTarget, prefix + error);
    ClientSettings settings;
    settings.timeouts = timeouts;
    settings.failure = prefix + error;
    return settings;
}

std::string proxy_url_of(const qel_common::proxy::ProxyDescriptor& descriptor)
{
    using qel_common::proxy::ProxyKind;
    switch (descriptor.kind) {
    case ProxyKind::Http:
        return "http://" + qel_common::proxy::add_default_port(descriptor.host, 80);
    case ProxyKind::Https:
        return "https://" + qel_common::proxy::add_default_port(descriptor.host, 443);
    // Leaving the switch here gives the function a return after it. With no default label, the
    // compiler can warn when a new kind is not handled.
    case ProxyKind::Socks5:
        break;
    }
    return "socks5://" + qel_common::proxy::proxy_address_text(descriptor);
}

using ProxyParse = qel_common::proxy::ProxyResult<qel_common::proxy::ProxyDescriptor>;

// The last steps of both builders, once the configured proxy URL (if any) has been parsed.
ClientSettings apply_proxy(qel_common::Result<ClientSettings> base,
                           const std::optional<qel_common::config::Socks5Server>& socks,
                           std::optional<ProxyParse> descriptor, HttpTimeouts timeouts)
{
    // Without a proxy the worst case is a client with default settings. With one, each error below
    // must end in a failure, or requests would go out direct.
    if (!socks) {
        if (base) {
            return std::move(*base);
        }
        // Nothing to route around: the library's defaults, environment proxies still off.
        qel_common::log::info(kTarget, "Failed to create a client: " + base.error().text);
        // The requested TLS choice, accept_invalid flag and interface are all dropped here; only
        // the time-outs are kept.
        ClientSettings defaults;
        defaults.library_defaults = true;
        defaults.timeouts = timeouts;
        return defaults;
    }
    // This check comes before the one on base, so when both the proxy URL and the trust store
    // fail, the proxy error is the one reported.
    if (!descriptor || !descriptor->has_value()) {
        return failed(timeouts, "Failed to configure proxy: ", descriptor ? descriptor->error().text() : "");
    }
    auto proxy = std::move(descriptor->value());
    // A user name without a password, or the reverse, is not applied, and the credentials parsed
    // from the URL stay as they are.
    if (!socks->username.empty() && !socks->password.empty()) {
        qel_common::proxy::set_proxy_auth(proxy, socks->username, socks->password);
    }
    if (!base) {
        return failed(timeouts, "Failed to create a proxied client: ", base.error().text);
    }
    auto settings = std::move(*base);
    settings.proxy_url = proxy_url_of(proxy);
    if (proxy.credentials && !proxy.credentials->username.empty() && !proxy.credentials->password.empty()) {
        settings.proxy_username = proxy.credentials->username;
        settings.proxy_password = proxy.credentials->password;
    }
    return settings;
}

} // namespace

HttpTimeouts async_client_timeouts()
{
    std::lock_guard lock(g_timeouts_mutex);
    return g_timeouts.async;
}

HttpTimeouts blocking_client_timeouts()
{
    std::lock_guard lock(g_timeouts_mutex);
    return g_timeouts.blocking;
}

void set_client_timeouts(HttpTimeouts async, HttpTimeouts blocking)
{
    std::lock_guard lock(g_timeouts_mutex);
    g_timeouts = {async, blocking};
}

asio::awaitable<HttpClient> build_http_client(TlsType tls, bool accept_invalid, std::optional<std::string> interface)
{
    // The time-outs are copied once, so a change made while the coroutine waits for the parse
    // cannot give one client mixed values.
    const auto timeouts = async_client_timeouts();
    auto base = base_settings(tls, accept_invalid, interface, timeouts);
    const auto socks = qel_common::config::socks_settings();
    std::optional<qel_common::proxy::ProxyResult<qel_common::proxy::ProxyDescriptor>> descriptor;
    if (socks) {
        descriptor = co_await qel_common::proxy::parse_proxy_url(socks->proxy, 600);
    }
    co_return HttpClient(apply_proxy(std::move(base), socks, std::move(descriptor), timeouts));
}

BlockingHttpClient build_blocking_http_client(TlsType tls, bool accept_invalid, std::optional<std::string> interface)
{
    const auto timeouts = blocking_client_timeouts();
    auto base = base_settings(tls, accept_invalid, std::move(interface), timeouts);
    const auto socks = qel_common::config::socks_settings();
    std::optional<ProxyParse> descriptor;
    if (socks) {
        descriptor = qel_common::runtime::block_on(qel_common::proxy::parse_proxy_url(socks->proxy, 600));
    }
    return BlockingHttpClient(apply_proxy(std::move(base), socks, std::move(descriptor), timeouts));
}

asio::awaitable<HttpResult> HttpClient::send(HttpRequest request) const
{
    // A stored failure returns before any handle exists, so nothing reaches the network. Both
    // flags stay false because no transfer was tried.
    if (settings_.failure) {
        co_return HttpFailure{*settings_.failure, false, false};
    }
    auto transfer = EasyTransfer::make(settings_, std::move(request));
    if (!transfer) {
        co_return transfer.error();
    }
    co_return co_await perform_async(std::move(*transfer));
}

HttpResult BlockingHttpClient::send(HttpRequest request) const
{
    if (settings_.failure) {
        return HttpFailure{*settings_.failure, false, false};
    }
    auto transfer = EasyTransfer::make(settings_, std::move(request));
    if (!transfer) {
        return transfer.error();
    }
    // The library's callbacks fill the transfer while curl_easy_perform blocks, so finish has to
    // come after it, and the transfer must outlive both calls.
    return (*transfer)->finish(curl_easy_perform((*transfer)->handle()));
}

std::string url_for_tls(const std::string& url, const std::optional<qel_common::config::Socks5Server>& proxy)
{
    if ((url.starts_with("ws://") || url.starts_with("http://")) && proxy && proxy->proxy.starts_with("https://")) {
        return proxy->proxy;
    }
    return url;
}

} // namespace libtarnwick::qels_http
