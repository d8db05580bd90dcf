#include "websocket/byte_stream_adapter.h"

#include "websocket/direct_wake.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <optional>
#include <string>
#include <utility>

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

struct ByteStreamAdapter::Reads
{
    explicit Reads(const executor_type& executor)
        : wanted(executor)
    {}

    struct Request
    {
        asio::mutable_buffer buffer;
        ReadHandler handler;
    };

    // The pump's for its whole life: cancel_read() ends the read in flight through it.
    asio::cancellation_signal cancel;
    DirectWake wanted;
    std::optional<Request> request;
    bool reading = false;
    // cancel_read() came for the read asked for before the pump took it.
    bool cancelled = false;
    // Inside request_read(): a read the pump ends at once must not complete inside Beast's call.
    bool requesting = false;
    bool adapter_gone = false;
};

ByteStreamAdapter::ByteStreamAdapter(executor_type executor, std::unique_ptr<tcp::ByteStream> stream)
    : executor_(std::move(executor))
    , stream_(std::move(stream))
    , turn_(executor_, 1)
    , reads_(std::make_shared<Reads>(executor_))
{
    turn_.try_send(boost::system::error_code{});
    // The handler keeps the pump's cancellation signal alive as long as the pump.
    asio::co_spawn(executor_, pump_reads(reads_),
                   asio::bind_cancellation_slot(reads_->cancel.slot(), [reads = reads_](std::exception_ptr) {}));
}

ByteStreamAdapter::~ByteStreamAdapter()
{
    // A read is only in flight while Beast waits on it, and Beast goes first; the pump then
    // waits for a read, or ends one whose handler destroyed us, and stops.
    reads_->adapter_gone = true;
    reads_->wanted.wake_later();
}

void ByteStreamAdapter::request_read(asio::mutable_buffer buffer, ReadHandler handler)
{
    reads_->request.emplace(Reads::Request{buffer, std::move(handler)});
    reads_->requesting = true;
    reads_->wanted.wake();
    reads_->requesting = false;
}

asio::awaitable<void> ByteStreamAdapter::pump_reads(std::shared_ptr<Reads> reads)
{
    co_await asio::this_coro::throw_if_cancelled(false);
    for (;;) {
        while (!reads->request) {
            co_await reads->wanted.wait();
            if (reads->adapter_gone) {
                co_return;
            }
        }
        Reads::Request request = std::move(*reads->request);
        reads->request.reset();
        Outcome outcome{asio::error::operation_aborted, 0};
        if (!std::exchange(reads->cancelled, false)) {
            reads->reading = true;
            outcome = co_await read_into(request.buffer);
            reads->reading = false;
            // cancel_read() cut this read: the next one starts uncut.
            if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
                co_await asio::this_coro::reset_cancellation_state();
            }
        }
        if (reads->requesting) {
            asio::post(executor_, [request = std::move(request), outcome]() mutable {
                std::move(request.handler)(outcome.first, outcome.second);
            });
            continue;
        }
        std::move(request.handler)(outcome.first, outcome.second);
        // The handler may have ended the connection and destroyed us with it.
        if (reads->adapter_gone) {
            co_return;
        }
    }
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
    if (reads_->reading) {
        reads_->cancel.emit(asio::cancellation_type::all);
    } else if (reads_->request) {
        reads_->cancelled = true;
    }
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
