#pragma once

// The configured proxy URL as a ProxyDescriptor: kind, address, credentials and the connect's
// time-out that every proxy step uses. A descriptor lives for one connection attempt.

#include "proxy_error.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::proxy {

enum class ProxyKind
{
    Http,
    Https,
    Socks5,
};

// Deliberately without a printable form: the password never reaches a log line.
struct ProxyCredentials
{
    std::string username;
    std::string password;
};

struct ProxyDescriptor
{
    ProxyKind kind = ProxyKind::Socks5;
    // Http, Https: the normalised host (IPv6 in brackets), with ":" and the port when the URL
    // names one other than the scheme's default.
    std::string host;
    // Socks5: the server's resolved address.
    boost::asio::ip::tcp::endpoint address;
    std::optional<ProxyCredentials> credentials;
    std::uint64_t timeout_ms = 0;
};

// The URL-to-fields step of parse_proxy_url: everything but the resolution of a SOCKS5 host name.
struct ProxyUrlFields
{
    ProxyKind kind = ProxyKind::Socks5;
    std::string host;        // Http, Https as in ProxyDescriptor; Socks5: the host, IPv6 without brackets
    std::uint16_t port = 0;  // Socks5: the URL's port or 1080
    bool host_is_ip = false; // Socks5: an IP literal, used without resolving
    std::optional<ProxyCredentials> credentials; // percent-decoded
};

ProxyResult<ProxyUrlFields> proxy_url_fields(std::string_view url_text);

// The descriptor; a SOCKS5 host name is resolved asynchronously (the first address is used).
boost::asio::awaitable<ProxyResult<ProxyDescriptor>> parse_proxy_url(std::string url_text, std::uint64_t timeout_ms);

void set_proxy_auth(ProxyDescriptor& descriptor, std::string_view username, std::string_view password);

// "host" + ":" + port unless the host already carries a port ("[...]:" for IPv6 literals).
std::string add_default_port(std::string_view host, std::uint16_t port);

// "192.0.2.8:80", "[2001:db8::1]:443", "192.0.2.8:1080".
std::string proxy_address_text(const ProxyDescriptor& descriptor);

// The TLS server name of an HTTPS proxy: the host without port and without brackets.
std::string proxy_host_name(const ProxyDescriptor& descriptor);

// The proxy's socket address: a SOCKS5 descriptor's at once, an HTTP(S) host resolved.
boost::asio::awaitable<ProxyResult<boost::asio::ip::tcp::endpoint>>
resolve_proxy_address(const ProxyDescriptor& descriptor);

} // namespace qel_common::proxy
