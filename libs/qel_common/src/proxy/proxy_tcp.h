#pragma once

// The sockets of the connect paths: non-blocking, close-on-exec, address-reusing and bound, so a
// later socket may bind the local address and port of an earlier connection.

#include "proxy/proxy_url.h"
#include "result.h"
#include "runtime/deadline.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <optional>

namespace qel_common::proxy {

// SO_REUSEPORT and SO_REUSEADDR (their failures ignored), then bound to `local`.
Result<boost::asio::ip::tcp::socket> bind_reuse_socket(const boost::asio::any_io_executor& executor,
                                                       const boost::asio::ip::tcp::endpoint& local);

// The connected socket, the connect's I/O error, or "deadline has elapsed" (the socket closed).
boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>>
connect_socket_with_deadline(boost::asio::ip::tcp::socket socket, boost::asio::ip::tcp::endpoint destination,
                             runtime::Deadline deadline);

// The given local address, or the unspecified address of the destination's family, port 0.
boost::asio::ip::tcp::endpoint local_bind_address(const std::optional<boost::asio::ip::tcp::endpoint>& local,
                                                  const boost::asio::ip::tcp::endpoint& destination);

// A socket bound to the local bind address and connected to the proxy within the descriptor's
// time-out; TCP_NODELAY set.
boost::asio::awaitable<Result<boost::asio::ip::tcp::socket>>
connect_proxy_tcp(const boost::asio::ip::tcp::endpoint& local, const boost::asio::ip::tcp::endpoint& proxy,
                  const ProxyDescriptor& descriptor);

} // namespace qel_common::proxy
