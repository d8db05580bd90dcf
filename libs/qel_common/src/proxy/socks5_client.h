#pragma once

// The client side of SOCKS5 (RFC 1928) with user name and password authentication (RFC 1929)
// over a connection it is given. The reply is read exactly, so the tunnel's first bytes stay
// unread on the stream.

#include "proxy/proxy_url.h"
#include "proxy/target_address.h"
#include "tcp/byte_stream.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace qel_common::proxy {

// Offers user name and password authentication only with credentials.
boost::asio::awaitable<Result<void>> socks5_connect(tcp::ByteStream& stream, const TargetAddress& target,
                                                    const std::optional<ProxyCredentials>& credentials);

// The text for a reply code: "General SOCKS server failure" ... "Address type not supported", else "Unknown error".
std::string_view socks5_reply_text(std::uint8_t code);

} // namespace qel_common::proxy
