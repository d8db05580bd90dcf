#include "websocket/websocket_transport.h"

#include "runtime/timeout.h"
#include "websocket/byte_stream_adapter.h"
#include "websocket/direct_wake.h"
#include "websocket/frame_format.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cstring>

namespace qel_common::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
using stream::WebSocketMessage;

namespace {

// Cancelled by the caller (its time-out), as opposed to woken by a wake().
asio::awaitable<bool> caller_cancelled()
{
    const auto state = co_await asio::this_coro::cancellation_state;
    co_return state.cancelled() != asio::cancellation_type::none;
}

// Runs `op` as an operation of its own and waits until it has ended. The caller's cancellation
// calls `cut` once and then cancels `op` too, which must make it end soon, and the wait goes on,
// so whatever `op` refers to outlives it. True when cut.
template <class Cut>
asio::awaitable<bool> run_to_end(asio::awaitable<void> op, Cut cut)
{
    struct Done
    {
        explicit Done(const asio::any_io_executor& executor)
            : wake(executor)
        {}
        bool ended = false;
        DirectWake wake;
        asio::cancellation_signal stop;
    };
    const auto executor = co_await asio::this_coro::executor;
    auto done = std::make_shared<Done>(executor);
    asio::co_spawn(executor, std::move(op), asio::bind_cancellation_slot(done->stop.slot(), [done](std::exception_ptr) {
                       done->ended = true;
                       done->wake.wake();
                   }));
    co_await asio::this_coro::throw_if_cancelled(false);
    bool was_cut = false;
    while (!done->ended) {
        co_await done->wake.wait();
        if (!was_cut && !done->ended && co_await caller_cancelled()) {
            was_cut = true;
            cut();
            done->stop.emit(asio::cancellation_type::terminal);
        }
    }
    co_return was_cut;
}

bool is_end(const boost::system::error_code& ec)
{
    return ec == beast::websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::not_connected;
}

using Socket = beast::websocket::stream<ByteStreamAdapter, false>;

constexpr std::size_t kFirstReadBytes = 4096;

// Shared by the transport, its read loop and its sends, so that whichever ends last frees it.
struct Connection
{
    Connection(const asio::any_io_executor& executor, std::unique_ptr<tcp::ByteStream> stream)
        : ws(executor, std::move(stream))
        , filled(executor)
        , emptied(executor)
    {}

    ByteStreamAdapter& adapter() { return ws.next_layer(); }

    std::string error_text(const boost::system::error_code& ec)
    {
        return ec.category() == transport_category() ? adapter().transport_error().text : ec.message();
    }

    // A send was cut: every later operation fails, and reads give `error` once.
    void break_with(Error error)
    {
        if (!broken) {
            broken = std::move(error);
        }
        adapter().cancel_write();
        adapter().cancel_read();
    }

    Socket ws;
    std::optional<WebSocketMessage> slot;
    // A reader waiting for the slot takes a message from it before filled.wake() returns, so the
    // loop reads on at once; else the loop waits on emptied.
    DirectWake filled;
    DirectWake emptied;
    std::optional<Error> broken;
    std::optional<tcp::SocketAddress> local;
    MaskKeys mask_keys;
    // The frame being written, a write buffer at a time.
    std::vector<std::uint8_t> frame;
    bool loop_done = false;
    bool closing = false;
};

asio::awaitable<void> read_loop(std::shared_ptr<Connection> c)
{
    // Room for a message as large as the last one: it then arrives in few large reads, straight
    // into the bytes the stream hands on.
    std::size_t expected = kFirstReadBytes;
    for (;;) {
        WebSocketMessage message;
        message.data.reserve(expected);
        auto buffer = asio::dynamic_buffer(message.data);
        auto [ec, n] = co_await c->ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
        if (c->closing) {
            break;
        }
        if (!ec) {
            message.kind = c->ws.got_text() ? WebSocketMessage::Kind::Text : WebSocketMessage::Kind::Binary;
            expected = std::max(message.data.size(), kFirstReadBytes);
        } else if (c->broken) {
            message = WebSocketMessage{WebSocketMessage::Kind::Failed, {}, *c->broken};
        } else if (is_end(ec)) {
            message.kind = WebSocketMessage::Kind::End;
        } else {
            message =
                WebSocketMessage{WebSocketMessage::Kind::Failed, {}, make_error(ErrorKind::Other, c->error_text(ec))};
        }
        const bool last = message.kind == WebSocketMessage::Kind::End || message.kind == WebSocketMessage::Kind::Failed;
        c->slot = std::move(message);
        c->filled.wake();
        if (last) {
            break;
        }
        while (c->slot && !c->closing) {
            co_await c->emptied.wait();
        }
        if (c->closing) {
            break;
        }
    }
    c->loop_done = true;
}

// One message as one final binary frame, masked into `c->frame` a write buffer at a time, written
// by the sending task itself. The write turn is held for the whole frame, so a pong or close
// Beast answers with comes before or after it.
asio::awaitable<void> write(std::shared_ptr<Connection> c, std::span<const std::uint8_t> bytes,
                            boost::system::error_code& result)
{
    auto turn = co_await c->adapter().write_turn();
    // Beast marks the stream as closing before it writes its close frame: nothing follows that.
    if (!turn || !c->ws.is_open()) {
        result = asio::error::operation_aborted;
        co_return;
    }
    const MaskKey key = c->mask_keys.next();
    std::array<std::uint8_t, kMaxHeaderBytes> header{};
    const std::size_t header_bytes = write_frame_header(header, kBinaryOpcode, bytes.size(), key);
    c->frame.resize(std::max(c->frame.size(), std::min(header_bytes + bytes.size(), kWriteBufferBytes)));
    std::memcpy(c->frame.data(), header.data(), header_bytes);
    std::size_t start = header_bytes;
    std::size_t offset = 0;
    do {
        const std::size_t n = std::min(bytes.size() - offset, c->frame.size() - start);
        mask_copy(bytes.subspan(offset, n), c->frame.data() + start, key, offset);
        std::tie(result, std::ignore) = co_await c->adapter().write_all(asio::buffer(c->frame.data(), start + n));
        if (result) {
            // Cut by the caller's time-out: part of the frame may be out, and whatever followed
            // would be read as its rest.
            if (result == asio::error::operation_aborted) {
                c->break_with(runtime::deadline_elapsed());
            }
            co_return;
        }
        offset += n;
        start = 0;
    } while (offset < bytes.size());
}

class BeastTransport final : public stream::WebSocketTransport
{
public:
    explicit BeastTransport(std::shared_ptr<Connection> connection)
        : c_(std::move(connection))
    {
        asio::co_spawn(c_->ws.get_executor(), read_loop(c_), [](std::exception_ptr) {});
    }

    ~BeastTransport() override
    {
        c_->closing = true;
        c_->adapter().cancel_read();
        c_->adapter().cancel_write();
        // Through the queue: a reader or the loop resumed here would run on a stream being
        // destroyed.
        c_->filled.wake_later();
        c_->emptied.wake_later();
    }

    asio::awaitable<Result<void>> send_binary(std::span<const std::uint8_t> bytes,
                                              std::optional<runtime::Deadline> deadline) override
    {
        auto c = c_;
        if (c->broken) {
            co_return *c->broken;
        }
        boost::system::error_code result;
        if (!deadline) {
            // Nothing races a send without a deadline: it is awaited as it is.
            co_await write(c, bytes, result);
        } else {
            // A deadline that cuts the write breaks the connection; the write still ends before
            // `bytes` goes away.
            const bool cut =
                co_await run_to_end(write(c, bytes, result), [&c] { c->break_with(runtime::deadline_elapsed()); });
            if (cut) {
                co_return runtime::deadline_elapsed();
            }
        }
        if (result) {
            co_return c->broken ? *c->broken : make_error(ErrorKind::Other, c->error_text(result));
        }
        co_return Result<void>{};
    }

    asio::awaitable<WebSocketMessage> read_message() override
    {
        auto c = c_;
        for (;;) {
            if (c->slot) {
                WebSocketMessage message = std::move(*c->slot);
                c->slot.reset();
                c->emptied.wake();
                co_return message;
            }
            if (c->loop_done || c->closing) {
                co_return WebSocketMessage{};
            }
            co_await c->filled.wait();
            // Taking nothing once cut off: the message stays in the slot for the next call.
            if (co_await caller_cancelled()) {
                throw boost::system::system_error(asio::error::operation_aborted);
            }
        }
    }

    std::optional<tcp::SocketAddress> local_address() const override { return c_->local; }

private:
    std::shared_ptr<Connection> c_;
};

} // namespace

asio::awaitable<Result<std::unique_ptr<stream::WebSocketTransport>, HandshakeFailure>>
websocket_client_handshake(std::unique_ptr<tcp::ByteStream> stream, std::string host, std::string target)
{
    const auto local = stream->local_address();
    auto c = std::make_shared<Connection>(co_await asio::this_coro::executor, std::move(stream));
    c->local = local;
    // The standard request only: no User-Agent, Connection "Upgrade".
    c->ws.set_option(beast::websocket::stream_base::decorator([](beast::websocket::request_type& request) {
        request.erase(beast::http::field::user_agent);
        request.set(beast::http::field::connection, "Upgrade");
    }));
    beast::websocket::response_type response;
    boost::system::error_code ec;
    const bool cut = co_await run_to_end(
        [](std::shared_ptr<Connection> c, beast::websocket::response_type& response, const std::string& host,
           const std::string& target, boost::system::error_code& ec) -> asio::awaitable<void> {
            std::tie(ec) = co_await c->ws.async_handshake(response, host, target, asio::as_tuple(asio::use_awaitable));
        }(c, response, host, target, ec),
        [&c] {
            c->adapter().cancel_read();
            c->adapter().cancel_write();
        });
    if (cut) {
        co_return HandshakeFailure{std::string(runtime::kDeadlineElapsed)};
    }
    if (ec == beast::websocket::error::upgrade_declined) {
        const auto status = response.result_int();
        co_return HandshakeFailure{"HTTP error: " + std::to_string(status) + " " + std::string(response.reason()),
                                   status >= 300 && status <= 399};
    }
    if (ec) {
        co_return HandshakeFailure{c->error_text(ec)};
    }
    co_return std::make_unique<BeastTransport>(std::move(c));
}

} // namespace qel_common::websocket
