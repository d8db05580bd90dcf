/*
 * Opens the TCP connection to a proxy in three steps: make and bind a raw socket, connect it under
 * a deadline, then turn off send batching. The socket is moved from step to step, so it has one
 * owner at a time and closes by itself when a step fails or is dropped. Failures come back as
 * Result values and not as exceptions.
 */
#include "proxy_tcp.h"

#include "runtime/error_kinds.h"
#include "runtime/timeout.h"
#include "system_error.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/socket.h>
#include <unistd.h>

namespace qel_common::proxy {

namespace asio = boost::asio;

// The family comes from the local address, so it must match that of the later destination;
// local_bind_address sees to this when no address is given.
Result<asio::ip::tcp::socket> bind_reuse_socket(const asio::any_io_executor& executor,
                                                const asio::ip::tcp::endpoint& local)
{
    const asio::ip::tcp protocol = local.protocol();
    // Asio's own sends already pass MSG_NOSIGNAL, so a closed peer never raises SIGPIPE.
    const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return last_errno_error();
    }
    // Both options must be set before bind, since that is when the kernel checks whether the
    // address may be shared.
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, local.data(), static_cast<socklen_t>(local.size())) != 0) {
        // The error is read before close, which may overwrite errno.
        const auto error = last_errno_error();
        ::close(fd);
        return error;
    }
    boost::system::error_code ec;
    asio::ip::tcp::socket socket(executor);
    socket.assign(protocol, fd, ec);
    // The Asio socket has not taken over the descriptor when assign fails, so it is closed by
    // hand. After success the socket owns it.
    if (ec) {
        ::close(fd);
        return runtime::from_error_code(ec);
    }
    return socket;
}

namespace {

asio::awaitable<Result<asio::ip::tcp::socket>> connect_socket(asio::ip::tcp::socket socket,
                                                              asio::ip::tcp::endpoint destination)
{
    // as_tuple delivers the error code as a value; plain use_awaitable would throw it.
    auto [ec] = co_await socket.async_connect(destination, asio::as_tuple(asio::use_awaitable));
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    co_return std::move(socket);
}

} // namespace

asio::awaitable<Result<asio::ip::tcp::socket>> connect_socket_with_deadline(asio::ip::tcp::socket socket,
                                                                            asio::ip::tcp::endpoint destination,
                                                                            runtime::Deadline deadline)
{
    // On expiry the connect is dropped with its frame, which closes the socket.
    co_return co_await runtime::with_deadline(deadline, connect_socket(std::move(socket), destination));
}

asio::ip::tcp::endpoint local_bind_address(const std::optional<asio::ip::tcp::endpoint>& local,
                                           const asio::ip::tcp::endpoint& destination)
{
    if (local) {
        return *local;
    }
    if (destination.address().is_v6()) {
        return asio::ip::tcp::endpoint(asio::ip::address_v6::any(), 0);
    }
    return asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0);
}

// The arguments are references held across suspensions, so the caller must keep them alive until
// the awaitable has finished.
asio::awaitable<Result<asio::ip::tcp::socket>> connect_proxy_tcp(const asio::ip::tcp::endpoint& local,
                                                                 const asio::ip::tcp::endpoint& proxy,
                                                                 const ProxyDescriptor& descriptor)
{
    auto socket = bind_reuse_socket(co_await asio::this_coro::executor, local);
    if (!socket) {
        co_return socket.error();
    }
    auto connected = co_await connect_socket_with_deadline(std::move(*socket), proxy,
                                                           runtime::deadline_after(descriptor.timeout_ms));
    if (!connected) {
        co_return connected.error();
    }
    // A failure to set the option costs only latency, so the connection is kept.
    boost::system::error_code ignored;
    connected->set_option(asio::ip::tcp::no_delay(true), ignored);
    co_return std::move(*connected);
}

} // namespace qel_common::proxy
