// 64 KiB messages echoed over a WebSocket message stream (our client, an echo server on a thread
// of its own) against the same over the Tcp framed stream to a framed echo, plain and keyed.
// A line without a target puts our client beside npm ws's own client, both to a ws echo server.

#include "bench_ratio.h"
#include "peer_process.h"
#include "peers.h"
#include "socket_client/connect_with_proxy.h"
#include "stream/message_stream.h"
#include "tcp/framed_transport.h"
#include "tcp/socket_byte_stream.h"
#include "websocket/frame_format.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <sstream>
#include <thread>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using qel_common::stream::MessageStream;

constexpr std::size_t kMessageBytes = 64 * 1024;
constexpr int kEchoesReported = 100;

asio::awaitable<void> framed_echo(tcp::socket socket)
{
    qel_common::tcp::FramedTransport framed(qel_common::tcp::make_tcp_byte_stream(std::move(socket)));
    for (;;) {
        auto item = co_await framed.read_frame();
        if (!item || !*item || !co_await framed.send_frame((*item)->span())) {
            co_return;
        }
    }
}

// What a server must do and no more, over the same byte stream as the framed echo: Beast answers
// the upgrade, then each client frame is unmasked in place, 32 bytes at a time as our client
// masks it, and goes back unmasked as one frame in one write, its header written just before the
// payload over the end of the client's (longer by the key). Beast's own server unmasks a byte at
// a time, which cost more than the client it served.
asio::awaitable<void> websocket_echo(tcp::socket socket)
{
    namespace ws = qel_common::websocket;
    {
        beast::websocket::stream<tcp::socket&> upgrade(socket);
        if (auto [ec] = co_await upgrade.async_accept(asio::as_tuple(asio::use_awaitable)); ec) {
            co_return;
        }
    }
    auto stream = qel_common::tcp::make_tcp_byte_stream(std::move(socket));
    std::vector<std::uint8_t> in(2 * kMessageBytes);
    std::size_t have = 0;
    for (;;) {
        const auto header = ws::read_frame_header(std::span(in).first(have));
        if (!header || have - header->header_bytes < header->payload_bytes) {
            if (have == in.size()) {
                in.resize(2 * in.size());
            }
            const auto n = co_await stream->read_some(std::span(in).subspan(have));
            if (!n || *n == 0) {
                co_return;
            }
            have += *n;
            continue;
        }
        if (!header->key) {
            co_return; // a client's frames are masked
        }
        const auto payload = std::span(in).subspan(header->header_bytes, header->payload_bytes);
        ws::mask_copy(payload, payload.data(), *header->key, 0);
        std::array<std::uint8_t, ws::kMaxHeaderBytes> out{};
        const std::size_t out_bytes = ws::write_frame_header(out, header->first_byte & 0x0f, payload.size(), {});
        const std::size_t echo_at = header->header_bytes - out_bytes;
        std::memcpy(in.data() + echo_at, out.data(), out_bytes);
        for (auto echo = std::span(in).subspan(echo_at, out_bytes + payload.size()); !echo.empty();) {
            const auto n = co_await stream->write_some(echo);
            if (!n || *n == 0) {
                co_return;
            }
            echo = echo.subspan(*n);
        }
        const std::size_t used = header->header_bytes + payload.size();
        std::memmove(in.data(), in.data() + used, have - used);
        have -= used;
    }
}

// One connection served on a thread of its own, then the thread ends.
class EchoServer
{
public:
    explicit EchoServer(bool websocket)
        : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0})
    {
        thread_ = std::thread([this, websocket] {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            socket.set_option(tcp::no_delay(true));
            // A framed echo decodes each frame and sends it back as a frame.
            asio::co_spawn(io_, websocket ? websocket_echo(std::move(socket)) : framed_echo(std::move(socket)),
                           asio::detached);
            io_.run();
        });
    }
    ~EchoServer() { thread_.join(); }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

void key(MessageStream& stream)
{
    std::array<std::uint8_t, qel_common::bytes_codec::kSessionKeyBytes> bytes{};
    bytes.fill(3);
    qel_common::stream::install_stream_key(stream, bytes);
}

asio::awaitable<qel_common::Result<void>> send(MessageStream& stream, std::span<const std::uint8_t> message)
{
    if (auto* tcp_stream = std::get_if<qel_common::tcp::TcpStream>(&stream.kind)) {
        co_return co_await qel_common::tcp::tcp_stream_send(*tcp_stream, message);
    }
    co_return co_await qel_common::stream::websocket_stream_send(
        std::get<qel_common::stream::WebSocketStream>(stream.kind), message);
}

asio::awaitable<void> echo_loop(benchmark::State& state, MessageStream stream, bool keyed)
{
    if (keyed) {
        key(stream);
    }
    const std::vector<std::uint8_t> message(kMessageBytes, 0x5a);
    for (auto _ : state) {
        auto sent = co_await send(stream, message);
        auto item = co_await qel_common::stream::message_stream_receive(stream);
        if (!sent || !item || !*item || (*item)->size() != kMessageBytes) {
            state.SkipWithError("echo failed");
            co_return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}

asio::awaitable<void> websocket_run(benchmark::State& state, std::uint16_t port, bool keyed)
{
    auto stream =
        co_await qel_common::socket_client::open_secure_tcp_channel("ws://127.0.0.1:" + std::to_string(port), 5000);
    if (!stream) {
        state.SkipWithError(stream.error().text.c_str());
        co_return;
    }
    // Like the Tcp stream it is compared with: no send time-out.
    std::get<qel_common::stream::WebSocketStream>(stream->kind).send_timeout_ms = 0;
    co_await echo_loop(state, std::move(*stream), keyed);
}

asio::awaitable<void> tcp_run(benchmark::State& state, std::uint16_t port, bool keyed)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    MessageStream stream(qel_common::tcp::TcpStream(qel_common::tcp::make_tcp_byte_stream(std::move(socket))));
    co_await echo_loop(state, std::move(stream), keyed);
}

template <class Run>
void run_against(benchmark::State& state, bool websocket, Run run)
{
    EchoServer server(websocket);
    asio::io_context io;
    asio::co_spawn(io, run(state, server.port(), state.range(0) != 0), asio::detached);
    io.run();
}

void BM_WebSocketEcho(benchmark::State& state)
{
    run_against(state, true, websocket_run);
}
BENCHMARK(BM_WebSocketEcho)->Arg(0)->Arg(1)->UseRealTime();

void BM_TcpFramedEcho(benchmark::State& state)
{
    run_against(state, false, tcp_run);
}
BENCHMARK(BM_TcpFramedEcho)->Arg(0)->Arg(1)->UseRealTime();

// The npm ws echo server of the test peers; its port, or 0 when node or ws is missing.
struct NodeEchoServer
{
    NodeEchoServer()
        : process({qel_common::testing::find_on_path("node"), VARNO_PEERS_DIR "/websocket_echo.js"}, VARNO_PEERS_DIR)
    {
        std::istringstream(process.read_line().value_or("port 0").substr(5)) >> port;
    }
    qel_common::testing::PeerProcess process;
    std::uint16_t port = 0;
};

void BM_WebSocketEchoToWs(benchmark::State& state)
{
    NodeEchoServer peer;
    if (peer.port == 0) {
        state.SkipWithError("node or npm ws missing (scripts/install-deps)");
        return;
    }
    asio::io_context io;
    asio::co_spawn(io, websocket_run(state, peer.port, false), asio::detached);
    io.run();
}
BENCHMARK(BM_WebSocketEchoToWs)->UseRealTime();

// npm ws's client to the same server: one run of many echoes, its average per echo.
void BM_WsClientToWs(benchmark::State& state)
{
    constexpr int kEchoes = 2000;
    NodeEchoServer peer;
    const auto output = qel_common::testing::run_command(
        {qel_common::testing::find_on_path("node"), VARNO_PEERS_DIR "/websocket_echo_client.js",
         std::to_string(peer.port), std::to_string(kEchoes), std::to_string(kMessageBytes)});
    double milliseconds = 0;
    std::istringstream(output.out) >> milliseconds;
    if (peer.port == 0 || output.exit_code != 0 || milliseconds <= 0) {
        state.SkipWithError("node or npm ws missing (scripts/install-deps)");
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(milliseconds / 1000 / kEchoes);
    }
}
BENCHMARK(BM_WsClientToWs)->UseManualTime()->Iterations(kEchoesReported);

} // namespace

VARNO_BENCH_RATIO(websocket_plain, "WebSocket stream vs Tcp framed stream, 64 KiB echoes, plain",
                  "BM_WebSocketEcho/0/real_time", "BM_TcpFramedEcho/0/real_time", 0.8);
VARNO_BENCH_RATIO(websocket_keyed, "WebSocket stream vs Tcp framed stream, 64 KiB echoes, keyed",
                  "BM_WebSocketEcho/1/real_time", "BM_TcpFramedEcho/1/real_time", 0.8);
VARNO_BENCH_RATIO(websocket_ws_client, "our WebSocket client vs npm ws's, 64 KiB echoes to an npm ws server",
                  "BM_WebSocketEchoToWs/real_time", "BM_WsClientToWs/iterations:100/manual_time", 0);
