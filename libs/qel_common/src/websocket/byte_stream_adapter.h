#pragma once

// A tcp::ByteStream (a TCP socket, or the TLS stream on top of one) presented as the Asio async
// stream Beast's WebSocket runs over, with the teardown Beast asks of every stream. One read may
// be in flight, done by the adapter's read pump, and one writer writes at a time; Beast's writes
// each run as a coroutine of their own on the stream's executor. Their cancellation is ours
// (cancel_read, cancel_write), never Beast's, so a cut send can drop the connection without
// waiting on Beast.
//
// Two writers share the sending direction: Beast (the handshake, and the pongs and the close it
// answers with while reading) and the transport, which writes its data frames itself. Each takes
// the write turn (write_turn) and writes whole buffers in it, so frames never interleave; Beast's
// write_some is such a turn of one buffer, written whole. Several buffers handed to one Beast
// write are gathered into one transport write, which with Nagle off is one segment.

#include "result.h"
#include "tcp/byte_stream.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qel_common::websocket {

// The error code of a transport failure; its text is kept in the adapter (transport_error()).
const boost::system::error_category& transport_category();

class ByteStreamAdapter
{
public:
    using executor_type = boost::asio::any_io_executor;

    // Up to this many bytes of several buffers are copied into one transport write.
    static constexpr std::size_t kGatherLimit = 256 * 1024;

    ByteStreamAdapter(executor_type executor, std::unique_ptr<tcp::ByteStream> stream);
    ByteStreamAdapter(const ByteStreamAdapter&) = delete;
    ByteStreamAdapter& operator=(const ByteStreamAdapter&) = delete;
    ~ByteStreamAdapter();

    executor_type get_executor() const noexcept { return executor_; }
    tcp::ByteStream& stream() { return *stream_; }

    template <class MutableBufferSequence, class ReadToken>
    auto async_read_some(const MutableBufferSequence& buffers, ReadToken&& token)
    {
        return boost::asio::async_initiate<ReadToken, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, boost::asio::mutable_buffer buffer) {
                request_read(buffer, ReadHandler(std::move(handler)));
            },
            token, first_buffer(buffers));
    }

    template <class ConstBufferSequence, class WriteToken>
    auto async_write_some(const ConstBufferSequence& buffers, WriteToken&& token)
    {
        return boost::asio::async_initiate<WriteToken, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, boost::asio::const_buffer buffer) {
                start_write(write_in_turn(buffer), std::move(handler));
            },
            token, gather(buffers));
    }

    using Outcome = std::pair<boost::system::error_code, std::size_t>;

    // The sending direction held by one writer until the turn is destroyed.
    class WriteTurn
    {
    public:
        explicit WriteTurn(ByteStreamAdapter& adapter)
            : adapter_(&adapter)
        {}
        WriteTurn(WriteTurn&& other) noexcept
            : adapter_(std::exchange(other.adapter_, nullptr))
        {}
        WriteTurn& operator=(WriteTurn&&) = delete;
        ~WriteTurn();

    private:
        ByteStreamAdapter* adapter_;
    };

    // Waits for the write turn; none once writing was cancelled or when the caller's
    // cancellation cut the wait.
    boost::asio::awaitable<std::optional<WriteTurn>> write_turn();

    // Writes all of `buffer`, in a turn taken with write_turn(), as part of the caller's own task:
    // only the caller's cancellation cuts it.
    boost::asio::awaitable<Outcome> write_all(boost::asio::const_buffer buffer);

    // Ends the read in flight, or asked for, with operation_aborted.
    void cancel_read();
    // Ends Beast's write in flight and every later write with operation_aborted: the connection
    // is given up. A write_all() in flight is its caller's to cut.
    void cancel_write();

    // The text of the last failure reported under transport_category().
    const Error& transport_error() const { return transport_error_; }

private:
    template <class MutableBufferSequence>
    static boost::asio::mutable_buffer first_buffer(const MutableBufferSequence& buffers)
    {
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            if (boost::asio::mutable_buffer(*it).size() > 0) {
                return *it;
            }
        }
        return {};
    }

    // One buffer as it is; several copied into gathered_ up to kGatherLimit.
    template <class ConstBufferSequence>
    boost::asio::const_buffer gather(const ConstBufferSequence& buffers)
    {
        std::optional<boost::asio::const_buffer> single;
        std::size_t total = 0;
        std::size_t count = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
             ++it) {
            const boost::asio::const_buffer piece(*it);
            if (piece.size() == 0) {
                continue;
            }
            if (count++ == 0) {
                single = piece;
            }
            total += piece.size();
        }
        if (count <= 1) {
            return single.value_or(boost::asio::const_buffer{});
        }
        gathered_.resize(std::min(total, kGatherLimit));
        const std::size_t copied = boost::asio::buffer_copy(boost::asio::buffer(gathered_), buffers);
        return boost::asio::buffer(gathered_.data(), copied);
    }

    using ReadHandler = boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;
    struct Reads;

    // Hands Beast's read to the read pump, which takes it at once when it is waiting.
    void request_read(boost::asio::mutable_buffer buffer, ReadHandler handler);
    // A task of the adapter's own that does Beast's reads one at a time and completes each
    // straight into Beast's handler. A task spawned for each read, as before, ends through the
    // event loop when its read is done at once, as the rest of a message mostly is.
    boost::asio::awaitable<void> pump_reads(std::shared_ptr<Reads> reads);

    // Runs Beast's write `op` as a task of its own, cancelled through write_cancel_.
    template <class Handler>
    void start_write(boost::asio::awaitable<Outcome> op, Handler handler)
    {
        auto slot = write_cancel_.slot();
        boost::asio::co_spawn(
            executor_, std::move(op),
            boost::asio::bind_cancellation_slot(
                slot, [slot, handler = std::move(handler)](std::exception_ptr failure, Outcome outcome) mutable {
                    // A later cancel must find nothing of this finished operation in the slot.
                    slot.clear();
                    if (failure) {
                        outcome = {boost::asio::error::operation_aborted, 0};
                    }
                    std::move(handler)(outcome.first, outcome.second);
                }));
    }

    boost::asio::awaitable<Outcome> read_into(boost::asio::mutable_buffer buffer);
    boost::asio::awaitable<Outcome> write_in_turn(boost::asio::const_buffer buffer);
    // A transport read or write as Beast sees it: 0 bytes is the end, a cancellation aborted.
    boost::asio::awaitable<Outcome> outcome_of(boost::asio::awaitable<Result<std::size_t>> op);
    Outcome failed(Error error);

    executor_type executor_;
    std::unique_ptr<tcp::ByteStream> stream_;
    // Beast's write in flight: Beast has one at a time.
    boost::asio::cancellation_signal write_cancel_;
    // Holds one token while nobody has the write turn.
    boost::asio::experimental::channel<void(boost::system::error_code)> turn_;
    bool writes_cancelled_ = false;
    std::vector<std::uint8_t> gathered_;
    Error transport_error_;
    // Shared with the read pump, which may outlive the adapter by a turn of the event loop.
    std::shared_ptr<Reads> reads_;
};

// What Beast does to a stream it gives up on: the operations in flight end.
void beast_close_socket(ByteStreamAdapter& stream);

// Beast's teardown of a connection after its close: our sending direction ends.
void teardown(boost::beast::role_type role, ByteStreamAdapter& stream, boost::system::error_code& ec);

template <class TeardownHandler>
void async_teardown(boost::beast::role_type, ByteStreamAdapter& stream, TeardownHandler&& handler)
{
    boost::asio::co_spawn(
        stream.get_executor(),
        [&stream]() -> boost::asio::awaitable<boost::system::error_code> {
            auto done = co_await stream.stream().shutdown();
            co_return done ? boost::system::error_code{} : boost::asio::error::shut_down;
        },
        [handler = std::forward<TeardownHandler>(handler)](std::exception_ptr failure,
                                                           boost::system::error_code ec) mutable {
            std::move(handler)(failure ? boost::asio::error::operation_aborted : ec);
        });
}

} // namespace qel_common::websocket
