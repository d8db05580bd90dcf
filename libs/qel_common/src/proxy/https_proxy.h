#pragma once

// CONNECT over TLS to an HTTPS proxy. The portable leg tries the TLS stacks in turn, each on a
// connection of its own; the system leg is the one stack a recorded `SystemTls` choice leads to.
// Only a success is recorded, under "https://" + the proxy's address text.

#include "proxy/proxy_url.h"
#include "proxy/target_address.h"
#include "tcp/byte_stream.h"
#include "tls/tls_choice.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <optional>
#include <string>

namespace qel_common::proxy {

struct HttpsProxyRequest
{
    const ProxyDescriptor& descriptor;
    std::string url; // "https://" + proxy_address_text
    boost::asio::ip::tcp::endpoint local;
    boost::asio::ip::tcp::endpoint proxy;
    const TargetAddress& target;
};

// The system leg: a fresh connection, then within the time-out the system stack's handshake
// (failures are NativeTlsError) and the CONNECT exchange.
boost::asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>> https_proxy_connect(const HttpsProxyRequest& request,
                                                                                     bool accept_invalid);

// The portable leg with its fallbacks. `recorded` is the stack recorded for the URL (PortableTls,
// SystemTls or none), `accept_invalid` the recorded flag as accept_invalid_cert_for_url gives it;
// `opened` is the connection already made to the proxy, used by a first portable attempt.
boost::asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>>
https_proxy_connect_with_fallback(const HttpsProxyRequest& request, std::optional<boost::asio::ip::tcp::socket> opened,
                                  std::optional<tls::TlsType> recorded, std::optional<bool> accept_invalid);

} // namespace qel_common::proxy
