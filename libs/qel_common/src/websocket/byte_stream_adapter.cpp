#include "websocket/byte_stream_adapter.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace qel_common::websocket {

namespace asio = boost::asio;

namespace {

class TransportCategory final : public boost::system::error_category
{
public:
    const char* name() const noexcept override { return "qel_common::websocket::transport"; }
    std::string message(int) const override { return "transport failure"; }
};

} // namespace

const boost::system::error_category& transport_category()
{
    static const TransportCategory category;
    return category;
}

ByteStreamAdapter::ByteStreamAdapter(executor_type executor, std::unique_ptr<tcp::ByteStream> stream)
    : executor_(std::move(executor))
    , stream_(std::move(stream))
    , turn_(executor_, 1)
{
    turn_.try_send(boost::system::error_code{});
}

ByteStreamAdapter::WriteTurn::~WriteTurn()
{
    if (adapter_) {
        adapter_->turn_.try_send(boost::system::error_code{});
    }
}

asio::awaitable<std::optional<ByteStreamAdapter::WriteTurn>> ByteStreamAdapter::write_turn()
{
    // A free turn is taken at once: waiting on the channel would cost a trip through the
    // executor, and with it a poll of the reactor, on every write.
    if (!turn_.try_receive([](boost::system::error_code) {})) {
        // A wait cut by the caller took no turn, and must not give one back.
        if (auto [ec] = co_await turn_.async_receive(asio::as_tuple(asio::use_awaitable)); ec) {
            co_return std::nullopt;
        }
    }
    WriteTurn turn(*this);
    if (writes_cancelled_) {
        co_return std::nullopt;
    }
    co_return std::optional<WriteTurn>(std::move(turn));
}

void ByteStreamAdapter::cancel_read()
{
    read_cancel_.emit(asio::cancellation_type::all);
}

void ByteStreamAdapter::cancel_write()
{
    // Whoever waits for the turn gets it once the writer in flight has ended, and gives it up.
    writes_cancelled_ = true;
    write_cancel_.emit(asio::cancellation_type::all);
}

ByteStreamAdapter::Outcome ByteStreamAdapter::failed(Error error)
{
    transport_error_ = std::move(error);
    return {boost::system::error_code(1, transport_category()), 0};
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::outcome_of(asio::awaitable<Result<std::size_t>> op)
{
    try {
        auto n = co_await std::move(op);
        if (!n) {
            co_return failed(std::move(n).error());
        }
        if (*n == 0) {
            co_return Outcome{asio::error::eof, 0};
        }
        co_return Outcome{{}, *n};
    } catch (const boost::system::system_error&) {
        co_return Outcome{asio::error::operation_aborted, 0};
    }
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::read_into(asio::mutable_buffer buffer)
{
    if (buffer.size() == 0) {
        co_return Outcome{{}, 0};
    }
    co_return co_await outcome_of(stream_->read_some({static_cast<std::uint8_t*>(buffer.data()), buffer.size()}));
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::write_in_turn(asio::const_buffer buffer)
{
    auto turn = co_await write_turn();
    if (!turn) {
        co_return Outcome{asio::error::operation_aborted, 0};
    }
    co_return co_await write_all(buffer);
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::write_all(asio::const_buffer buffer)
{
    std::size_t written = 0;
    while (written < buffer.size()) {
        auto [ec, n] = co_await outcome_of(
            stream_->write_some({static_cast<const std::uint8_t*>(buffer.data()) + written, buffer.size() - written}));
        if (ec) {
            co_return Outcome{ec, written};
        }
        written += n;
    }
    co_return Outcome{{}, written};
}

void beast_close_socket(ByteStreamAdapter& stream)
{
    stream.cancel_read();
    stream.cancel_write();
}

void teardown(boost::beast::role_type, ByteStreamAdapter&, boost::system::error_code& ec)
{
    // Every connection here is asynchronous; Beast's synchronous close is never used.
    ec = asio::error::operation_not_supported;
}

} // namespace qel_common::websocket
