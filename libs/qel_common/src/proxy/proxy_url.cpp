/*
 * Turns the user's proxy URL into a descriptor and later into an address to dial. proxy_url_fields
 * does the pure text work, and parse_proxy_url adds the time-out and, for SOCKS5, looks the host
 * up at once. HTTP and HTTPS proxies keep their host as text, because it is needed again as a
 * name, and resolve_proxy_address looks it up later. Ports missing from that text are filled in on
 * use: 80 for HTTP, 443 for HTTPS.
 */
#include "proxy_url.h"

#include "log.h"
#include "resolver.h"
#include "socket_client/address_text.h"
#include "target_address.h"
#include "url/url.h"

namespace qel_common::proxy {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::string_view kLogTarget = "qel_common::proxy";

// User information never reaches an error text: "user:pass@proxy:8080" reads "user:***@proxy:8080".
std::string redact_user_info(std::string text)
{
    const auto at = text.rfind('@');
    const auto colon = text.find(':');
    if (at == std::string::npos || colon == std::string::npos || colon > at) {
        return text;
    }
    return text.substr(0, colon + 1) + "***" + text.substr(at);
}

// The two failures stay distinct because proxy_url_fields retries only the first: text that does
// not parse gives UrlParseScheme, while a URL without a host gives UrlBadScheme.
ProxyResult<url::Url> parse_url_with_host(std::string_view text)
{
    auto parsed = url::parse(text);
    if (!parsed) {
        return ProxyConnectError::url_parse(parsed.error());
    }
    if (!parsed->host) {
        return ProxyConnectError::bad_scheme(redact_user_info(parsed->serialize()));
    }
    return std::move(*parsed);
}

// A port absent from the URL stays absent here; add_default_port supplies it later, when the proxy
// kind is known.
std::string host_with_port(const url::Url& u)
{
    std::string host = u.host->serialize();
    if (u.port) {
        host += ":" + std::to_string(*u.port);
    }
    return host;
}

} // namespace

ProxyResult<ProxyUrlFields> proxy_url_fields(std::string_view url_text)
{
    auto parsed = parse_url_with_host(url_text);
    if (!parsed && parsed.error().kind == ProxyErrorKind::UrlParseScheme) {
        parsed = parse_url_with_host("socks5://" + std::string(url_text));
    }
    if (!parsed) {
        return parsed.error();
    }
    const url::Url& u = *parsed;
    ProxyUrlFields fields;
    if (u.scheme == "http" || u.scheme == "https") {
        fields.kind = u.scheme == "http" ? ProxyKind::Http : ProxyKind::Https;
        fields.host = host_with_port(u);
    } else if (u.scheme == "socks5") {
        fields.kind = ProxyKind::Socks5;
        fields.port = u.port.value_or(1080);
        // The IPv6 text is written from the parsed address, so that ip_literal can read it back
        // later.
        if (u.host->kind == url::Host::Kind::Ipv6) {
            fields.host = url::serialize_ipv6(u.host->ipv6);
            fields.host_is_ip = true;
        } else {
            fields.host = u.host->serialize();
            fields.host_is_ip = ip_literal(fields.host).has_value();
        }
    } else {
        return ProxyConnectError::bad_scheme(u.scheme);
    }
    // Credentials go out as the user typed them, not percent-encoded ("p%40ss" logs in as "p@ss").
    if (!u.password.empty()) {
        fields.credentials = ProxyCredentials{url::percent_decode(u.username), url::percent_decode(u.password)};
    }
    return fields;
}

// Takes the text by value, so the coroutine does not depend on the caller's string while the
// lookup is pending.
asio::awaitable<ProxyResult<ProxyDescriptor>> parse_proxy_url(std::string url_text, std::uint64_t timeout_ms)
{
    auto fields = proxy_url_fields(url_text);
    if (!fields) {
        co_return fields.error();
    }
    ProxyDescriptor descriptor;
    descriptor.kind = fields->kind;
    descriptor.timeout_ms = timeout_ms;
    descriptor.credentials = std::move(fields->credentials);
    if (fields->kind != ProxyKind::Socks5) {
        descriptor.host = std::move(fields->host);
        co_return descriptor;
    }
    if (fields->host_is_ip) {
        // host_is_ip promises that ip_literal can read this text, so the result is used without a
        // test. A literal also needs no resolver.
        descriptor.address = tcp::endpoint(*ip_literal(fields->host), fields->port);
        co_return descriptor;
    }
    auto addresses = co_await resolver()->resolve(fields->host, fields->port);
    if (!addresses) {
        co_return ProxyConnectError::io_error(addresses.error());
    }
    if (addresses->empty()) {
        co_return ProxyConnectError::url_parse(url::ParseErrorKind::EmptyHost);
    }
    // Only the first address is kept; the others are not tried if it cannot be reached.
    descriptor.address = addresses->front();
    co_return descriptor;
}

void set_proxy_auth(ProxyDescriptor& descriptor, std::string_view username, std::string_view password)
{
    descriptor.credentials = ProxyCredentials{std::string(username), std::string(password)};
}

// In brackets the colons belong to the IPv6 address, so only "]:" marks a port: "[::1]" with 443
// becomes "[::1]:443", while "proxy:8080" is returned unchanged.
std::string add_default_port(std::string_view host, std::uint16_t port)
{
    const bool has_port =
        host.starts_with('[') ? host.find("]:") != std::string_view::npos : host.find(':') != std::string_view::npos;
    if (has_port) {
        return std::string(host);
    }
    return std::string(host) + ":" + std::to_string(port);
}

std::string proxy_address_text(const ProxyDescriptor& descriptor)
{
    switch (descriptor.kind) {
    case ProxyKind::Http:
        return add_default_port(descriptor.host, 80);
    case ProxyKind::Https:
        return add_default_port(descriptor.host, 443);
    case ProxyKind::Socks5:
        return endpoint_text(descriptor.address);
    }
    return {};
}

// Gives the host without port or brackets: "[::1]:8080" closes at index 4, so three characters
// from index 1 leave "::1". For SOCKS5 it is the resolved IP address, not the name the user typed.
std::string proxy_host_name(const ProxyDescriptor& descriptor)
{
    if (descriptor.kind == ProxyKind::Socks5) {
        return descriptor.address.address().to_string();
    }
    const std::string_view host = descriptor.host;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        return std::string(host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(host.substr(0, host.find(':')));
}

// The descriptor is held by reference across the lookup and must outlive the awaitable.
asio::awaitable<ProxyResult<tcp::endpoint>> resolve_proxy_address(const ProxyDescriptor& descriptor)
{
    log::trace(kLogTarget, "Resolving socket address");
    if (descriptor.kind == ProxyKind::Socks5) {
        co_return descriptor.address;
    }
    const std::uint16_t default_port = descriptor.kind == ProxyKind::Http ? 80 : 443;
    const std::string text = add_default_port(descriptor.host, default_port);
    std::string host;
    // This view points into `text`, which therefore has to stay unchanged while the port is
    // parsed.
    std::string_view port_text;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos) {
            port_text = std::string_view(text).substr(close + 2);
        }
    } else {
        // add_default_port has made sure that a colon is there, so the position is valid.
        const auto colon = text.find(':');
        host = text.substr(0, colon);
        port_text = std::string_view(text).substr(colon + 1);
    }
    // A port that is no number falls back to the default, as the proxy's text cannot be fixed here.
    const std::uint16_t port = socket_client::parse_port(port_text).value_or(default_port);
    // A literal address is used directly and skips the resolver.
    if (const auto ip = ip_literal(host)) {
        co_return tcp::endpoint(*ip, port);
    }
    auto addresses = co_await resolver()->resolve(host, port);
    if (!addresses) {
        co_return ProxyConnectError::io_error(addresses.error());
    }
    if (addresses->empty()) {
        // A lookup that succeeds with no addresses gets its own error, which names host and port;
        // a failed lookup is passed on as an I/O error above.
        co_return ProxyConnectError::resolution_failed(text);
    }
    co_return addresses->front();
}

} // namespace qel_common::proxy
