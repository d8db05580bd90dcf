#include "tls_stream.h"

#include "runtime/error_kinds.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qel_common::tls {

namespace asio = boost::asio;

TlsStream::TlsStream(std::shared_ptr<asio::ssl::context> context, asio::ip::tcp::socket socket)
    : context_(std::move(context))
    , stream_(std::move(socket), *context_)
{}

asio::awaitable<boost::system::error_code> TlsStream::handshake()
{
    auto [ec] = co_await stream_.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    co_return ec;
}

asio::awaitable<Result<std::size_t>> TlsStream::read_some(std::span<std::uint8_t> into)
{
    auto [ec, n] =
        co_await stream_.async_read_some(asio::buffer(into.data(), into.size()), asio::as_tuple(asio::use_awaitable));
    // A peer that closes without close_notify ends the data as a clean close does.
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
        co_return std::size_t{0};
    }
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    co_return n;
}

asio::awaitable<Result<std::size_t>> TlsStream::write_some(std::span<const std::uint8_t> from)
{
    auto [ec, n] =
        co_await stream_.async_write_some(asio::buffer(from.data(), from.size()), asio::as_tuple(asio::use_awaitable));
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    co_return n;
}

asio::awaitable<Result<void>> TlsStream::shutdown()
{
    auto [ec] = co_await stream_.async_shutdown(asio::as_tuple(asio::use_awaitable));
    if (ec && ec != asio::error::eof && ec != asio::ssl::error::stream_truncated) {
        co_return runtime::from_error_code(ec);
    }
    co_return Result<void>{};
}

std::optional<tcp::SocketAddress> TlsStream::local_address() const
{
    boost::system::error_code ec;
    const auto address = stream_.next_layer().local_endpoint(ec);
    if (ec) {
        return std::nullopt;
    }
    return address;
}

} // namespace qel_common::tls
