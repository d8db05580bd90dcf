#pragma once

// HTTP CONNECT through a proxy, over any byte stream (plain TCP or TLS).

#include "proxy/buffered_stream.h"
#include "proxy/proxy_url.h"
#include "proxy/target_address.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace qel_common::proxy {

inline constexpr std::size_t kMaxResponseHeadLength = 4096;

// "CONNECT host:port HTTP/1.1", "Host: host:port", the Basic credentials when present, the empty line.
std::string http_connect_request(const ProxyDescriptor& descriptor, const std::string& host, std::uint16_t port);

// Sends the request and reads the answer head (4096 bytes at most, status 200 required); the
// returned stream then carries the tunnel, starting with any bytes that followed the head.
boost::asio::awaitable<ProxyResult<std::unique_ptr<BufferedStream>>>
http_connect_exchange(std::unique_ptr<tcp::ByteStream> connection, const ProxyDescriptor& descriptor,
                      const TargetAddress& target);

} // namespace qel_common::proxy
