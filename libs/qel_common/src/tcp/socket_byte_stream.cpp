#include "tcp/socket_byte_stream.h"

#include "runtime/error_kinds.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace qel_common::tcp {

namespace {

namespace asio = boost::asio;

template <class Socket>
class SocketByteStream final : public ByteStream
{
public:
    explicit SocketByteStream(Socket socket)
        : socket_(std::move(socket))
    {
        // Reads never block the thread: they take what is there, or wait for more.
        boost::system::error_code ignored;
        socket_.non_blocking(true, ignored);
    }

    // Only the wait for readability suspends, so a time-out can cancel nothing but the wait: the
    // read itself completes at once, its bytes in `into`, and no completion is ever dropped.
    asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override
    {
        for (;;) {
            boost::system::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(into.data(), into.size()), ec);
            if (!ec) {
                co_return n;
            }
            if (ec == asio::error::eof) {
                co_return std::size_t{0};
            }
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                co_return runtime::from_error_code(ec);
            }
            if (auto waited = co_await wait_until(Socket::wait_read)) {
                co_return runtime::from_error_code(waited);
            }
        }
    }

    // Likewise a write goes straight to the socket and suspends only while the socket is full: a
    // small send costs one system call and no trip through the runtime's queue.
    asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override
    {
        for (;;) {
            boost::system::error_code ec;
            const std::size_t n = socket_.write_some(asio::buffer(from.data(), from.size()), ec);
            if (!ec) {
                co_return n;
            }
            if (ec != asio::error::would_block && ec != asio::error::try_again) {
                co_return runtime::from_error_code(ec);
            }
            if (auto waited = co_await wait_until(Socket::wait_write)) {
                co_return runtime::from_error_code(waited);
            }
        }
    }

    asio::awaitable<Result<void>> shutdown() override
    {
        boost::system::error_code ec;
        socket_.shutdown(Socket::shutdown_send, ec);
        if (ec) {
            co_return runtime::from_error_code(ec);
        }
        co_return Result<void>{};
    }

    std::optional<SocketAddress> local_address() const override
    {
        if constexpr (std::is_same_v<Socket, asio::ip::tcp::socket>) {
            boost::system::error_code ec;
            auto endpoint = socket_.local_endpoint(ec);
            if (!ec) {
                return endpoint;
            }
        }
        return std::nullopt;
    }

private:
    // A cancelled wait ends with operation_aborted thrown, as the interface says.
    asio::awaitable<boost::system::error_code> wait_until(typename Socket::wait_type ready)
    {
        auto [waited] = co_await socket_.async_wait(ready, asio::as_tuple(asio::use_awaitable));
        if (waited == asio::error::operation_aborted) {
            throw boost::system::system_error(waited);
        }
        co_return waited;
    }

    Socket socket_;
};

} // namespace

std::unique_ptr<ByteStream> make_tcp_byte_stream(asio::ip::tcp::socket socket)
{
    return std::make_unique<SocketByteStream<asio::ip::tcp::socket>>(std::move(socket));
}

std::unique_ptr<ByteStream> make_unix_byte_stream(asio::local::stream_protocol::socket socket)
{
    return std::make_unique<SocketByteStream<asio::local::stream_protocol::socket>>(std::move(socket));
}

} // namespace qel_common::tcp
