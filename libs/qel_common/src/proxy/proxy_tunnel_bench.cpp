// 64 KiB round trips through the buffered stream that an HTTP CONNECT leaves (the tunnel) against
// the same round trips on a raw Asio socket, both on loopback to an echoing peer, in one run.

#include "bench_ratio.h"
#include "proxy/http_connect.h"
#include "proxy/target_address.h"
#include "tcp/socket_byte_stream.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using qel_common::Result;

// 65536 bytes go each way in one round trip; the peer's buffer has the same size.
constexpr std::size_t kTransferBytes = 64 * 1024;

struct LoopbackPair
{
    tcp::socket client;
    tcp::socket server;
};

// Binding to port 0 lets the kernel pick a free port, which the client then reads from the
// acceptor. Accept and connect are awaited together so that both ends are ready when the pair is
// returned.
asio::awaitable<LoopbackPair> loopback_pair()
{
    const auto executor = co_await asio::this_coro::executor;
    tcp::acceptor acceptor(executor, {asio::ip::make_address("127.0.0.1"), 0});
    tcp::socket client(executor);
    // The void operand drops out: the result is the accepted socket.
    auto server = co_await (acceptor.async_accept(asio::use_awaitable) &&
                            client.async_connect(acceptor.local_endpoint(), asio::use_awaitable));
    // Without this, Nagle's algorithm could hold back small trailing segments and add waiting time
    // to the measurement.
    client.set_option(tcp::no_delay(true));
    server.set_option(tcp::no_delay(true));
    co_return LoopbackPair{std::move(client), std::move(server)};
}

// The proxy: answers the CONNECT head with 200 when asked to, then echoes until the end.
asio::awaitable<void> echo_peer(tcp::socket peer, bool answer_connect)
{
    try {
        if (answer_connect) {
            // The read may take in bytes beyond the blank line, and they would vanish with this
            // buffer. None are lost, because the client sends its payload only after it has seen
            // the 200.
            asio::streambuf head;
            co_await asio::async_read_until(peer, head, "\r\n\r\n", asio::use_awaitable);
            co_await asio::async_write(peer, asio::buffer(std::string_view("HTTP/1.1 200 OK\r\n\r\n")),
                                       asio::use_awaitable);
        }
        std::vector<std::uint8_t> buffer(kTransferBytes);
        // Sends back whatever each read delivers, in pieces of any size. The loop has no exit of
        // its own: the end of the stream arrives as an exception.
        for (;;) {
            const auto n = co_await peer.async_read_some(asio::buffer(buffer), asio::use_awaitable);
            co_await asio::async_write(peer, asio::buffer(buffer.data(), n), asio::use_awaitable);
        }
    } catch (const boost::system::system_error&) {
        // The benchmark closed its end.
    }
}

// Writes and reads kTransferBytes through `stream` at the same time; false on any failure.
template <class Stream>
asio::awaitable<bool> round_trip(Stream& stream, const std::vector<std::uint8_t>& out, std::vector<std::uint8_t>& in)
{
    // A write may accept only part of the data, so the loop goes on from the offset reached. Zero
    // bytes count as failure, since otherwise the loop could spin without progress.
    auto send = [&]() -> asio::awaitable<bool> {
        std::size_t sent = 0;
        while (sent < out.size()) {
            auto n = co_await stream.write({out.data() + sent, out.size() - sent});
            if (!n || *n == 0) {
                co_return false;
            }
            sent += *n;
        }
        co_return true;
    };
    // The echo may come back in other pieces than were sent, so this counts bytes until `in` is
    // full. The content is not compared with `out`.
    auto receive = [&]() -> asio::awaitable<bool> {
        std::size_t received = 0;
        while (received < in.size()) {
            auto n = co_await stream.read({in.data() + received, in.size() - received});
            if (!n || *n == 0) {
                co_return false;
            }
            received += *n;
        }
        co_return true;
    };
    // Both directions must run together. The peer echoes while it reads, so sending everything
    // before reading could stall once the socket buffers are full in both directions.
    const auto [sent, received] = co_await (send() && receive());
    co_return sent&& received;
}

// The tunnel as the connect path hands it on.
struct TunnelStream
{
    // Owns the stream, so destroying this object ends the connection and with it the peer's echo
    // loop. Its write and read have the shape round_trip expects, which lets both benchmarks run
    // the same loop.
    std::unique_ptr<qel_common::proxy::BufferedStream> stream;
    asio::awaitable<Result<std::size_t>> write(std::span<const std::uint8_t> from) { return stream->write_some(from); }
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into) { return stream->read_some(into); }
};

// The bare socket, with asio's error codes turned into the same result shape.
struct RawStream
{
    tcp::socket socket;
    asio::awaitable<Result<std::size_t>> write(std::span<const std::uint8_t> from)
    {
        co_return co_await socket.async_write_some(asio::buffer(from.data(), from.size()), asio::use_awaitable);
    }
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into)
    {
        co_return co_await socket.async_read_some(asio::buffer(into.data(), into.size()), asio::use_awaitable);
    }
};

template <class Stream>
asio::awaitable<void> transfers(benchmark::State& state, Stream& stream)
{
    // The buffers are allocated once, outside the timed loop.
    const std::vector<std::uint8_t> out(kTransferBytes, 0x5a);
    std::vector<std::uint8_t> in(kTransferBytes);
    for (auto _ : state) {
        if (!co_await round_trip(stream, out, in)) {
            // SkipWithError only marks the run as failed, so the break is needed to leave the
            // loop.
            state.SkipWithError("transfer failed");
            break;
        }
    }
    // The factor 2 counts both directions: 65536 * 2 = 131072 bytes for each iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTransferBytes * 2));
}

asio::awaitable<void> tunnel_run(benchmark::State& state)
{
    auto pair = co_await loopback_pair();
    // The peer takes over the server socket and runs detached on the same io_context. It must be
    // running before the exchange below, which waits for its answer.
    asio::co_spawn(co_await asio::this_coro::executor, echo_peer(std::move(pair.server), true), asio::detached);
    qel_common::proxy::ProxyDescriptor descriptor;
    descriptor.kind = qel_common::proxy::ProxyKind::Http;
    descriptor.host = "127.0.0.1:3128";
    // This name is never looked up or dialled by the peer, which reads the head up to the blank
    // line and then echoes.
    const auto target = qel_common::proxy::parse_target_address("echo.example:443");
    auto tunnel = co_await qel_common::proxy::http_connect_exchange(
        qel_common::tcp::make_tcp_byte_stream(std::move(pair.client)), descriptor, *target);
    if (!tunnel) {
        state.SkipWithError(tunnel.error().text().c_str());
        co_return;
    }
    // The handshake is finished by now, so its cost stays outside the timed loop.
    TunnelStream stream{std::move(*tunnel)};
    co_await transfers(state, stream);
}

asio::awaitable<void> raw_run(benchmark::State& state)
{
    auto pair = co_await loopback_pair();
    // The peer must not wait for a CONNECT head here: none is sent, and it would swallow payload
    // while looking for a blank line.
    asio::co_spawn(co_await asio::this_coro::executor, echo_peer(std::move(pair.server), false), asio::detached);
    RawStream stream{std::move(pair.client)};
    co_await transfers(state, stream);
}

// Client and peer share this one thread. run() returns when both coroutines have ended, so `state`
// outlives the references they hold.
void BM_ConnectTunnel(benchmark::State& state)
{
    asio::io_context io;
    asio::co_spawn(io, tunnel_run(state), asio::detached);
    io.run();
}
// Wall time is measured because a transfer includes waiting on sockets, which CPU time would miss.
// It also adds "/real_time" to the benchmark's name.
BENCHMARK(BM_ConnectTunnel)->UseRealTime();

void BM_RawSocket(benchmark::State& state)
{
    asio::io_context io;
    asio::co_spawn(io, raw_run(state), asio::detached);
    io.run();
}
BENCHMARK(BM_RawSocket)->UseRealTime();

} // namespace

// The two names must match the registered benchmarks, including the "/real_time" suffix that
// UseRealTime adds.
VARNO_BENCH_RATIO(proxy_tunnel, "64 KiB through the CONNECT tunnel vs a raw Asio socket, loopback",
                  "BM_ConnectTunnel/real_time", "BM_RawSocket/real_time", 0.95);
