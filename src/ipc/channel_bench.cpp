// The IPC channel as the daemon runs it: a real server loop on a thread of its own, a client
// connection to it. Settings-sync round trips against a raw Unix-socket exchange of the same
// bytes, small-message throughput against framed write(2) calls, and connects per second.

#include "ipc_client.h"
#include "ipc_server.h"
#include "json_writer.h"

#include "bench_home.h"
#include "bench_ratio.h"
#include "bytes_codec/frame_codec.h"
#include "config/config.h"
#include "config/config2.h"
#include "config/settings_paths.h"
#include "system_paths.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace libtarnwick::ipc {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The process's HOME, system root and a settings pair of about 3 KB, made once.
void prepare_once()
{
    static const bool prepared = [] {
        const auto root = qel_common::testing::bench_home() / "root";
        std::filesystem::create_directories(root / "tmp");
        std::filesystem::create_directories(root / "dev");
        // A console owned by us: our client passes the uid rule also when not root.
        std::ofstream(root / "dev/console").put('x');
        qel_common::system_paths::set_root(root);
        auto config2 = qel_common::config::config2_get();
        config2.rendezvous_server = "rs.example.net:21116";
        for (int i = 0; i < 60; ++i) {
            config2.options["option-number-" + std::to_string(i)] = "a value of some length " + std::to_string(i);
        }
        qel_common::config::config2_set(config2);
        return true;
    }();
    (void)prepared;
    qel_common::testing::bench_home();
}

// Server loops, each on a thread of its own, stopped before the process's settings go.
struct Servers
{
    struct Server
    {
        asio::io_context io{1};
        std::thread thread;
    };
    ~Servers()
    {
        for (auto& [postfix, server] : running) {
            server->io.stop();
            server->thread.join();
        }
    }
    std::map<std::string, std::unique_ptr<Server>> running;
};

void serve_once(const std::string& postfix)
{
    static Servers servers;
    if (servers.running.contains(postfix)) {
        return;
    }
    auto& server = *servers.running.emplace(postfix, std::make_unique<Servers::Server>()).first->second;
    asio::co_spawn(server.io, ipc_server_loop(postfix), asio::detached);
    server.thread = std::thread([&server] { server.io.run(); });
    // The loop binds on its first turn: wait until its socket takes connections.
    const auto path = qel_common::config::ipc_socket_path(postfix);
    for (;;) {
        asio::io_context io(1);
        bool connected = false;
        asio::co_spawn(io, ipc_connect_timeout(path, 1000),
                       [&](std::exception_ptr, ConnectResult result) { connected = result.has_value(); });
        io.run();
        if (connected) {
            return;
        }
        std::this_thread::yield();
    }
}

// Runs one client operation to completion on the caller's runtime.
template <class T>
T run(asio::io_context& io, asio::awaitable<T> op)
{
    std::optional<T> out;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr, T value) { out.emplace(std::move(value)); });
    io.restart();
    io.run();
    return std::move(*out);
}

std::unique_ptr<IpcConnection> connect(asio::io_context& io, const std::string& postfix)
{
    auto connection =
        run(io, ipc_connect_timeout(qel_common::config::ipc_socket_path(postfix), 1000, max_frame_length_for(postfix)));
    if (!connection) {
        std::fprintf(stderr, "connect: %s\n", connection.error().text.c_str());
        std::abort();
    }
    return std::move(*connection);
}

asio::awaitable<IpcReceived> round_trip(IpcConnection& connection, const Data& message)
{
    if (auto sent = co_await ipc_client_send(connection, message); !sent) {
        co_return sent.error();
    }
    co_return co_await ipc_client_receive_timed(connection, 10000);
}

void report_percentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// One "_service" round trip per iteration, timed one by one.
void sync_round_trips(benchmark::State& state, bool store)
{
    prepare_once();
    serve_once("_service");
    asio::io_context io(1);
    auto connection = connect(io, "_service");
    const auto pair = std::make_pair(qel_common::config::config_get(), qel_common::config::config2_get());
    const Data message = store ? Data{kind::SyncConfig{pair}} : Data{kind::SyncConfig{}};
    std::vector<double> micros;
    // The App asks from a coroutine of its own that goes on running: the timed loop runs inside
    // one, so each round trip is the send and the timed receive, not a spawn of the runtime.
    const bool replied = run(io, [&]() -> asio::awaitable<bool> {
        for (auto _ : state) {
            const auto start = Clock::now();
            if (!co_await ipc_client_send(*connection, message)) {
                co_return false;
            }
            const auto reply = co_await ipc_client_receive_timed(*connection, 10000);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            if (!reply || !reply->has_value()) {
                co_return false;
            }
        }
        co_return true;
    }());
    if (!replied) {
        state.SkipWithError("no reply");
    }
    report_percentiles(state, micros);
}

void BM_SyncQuery(benchmark::State& state)
{
    sync_round_trips(state, false);
}
BENCHMARK(BM_SyncQuery);

void BM_SyncStoreUnchanged(benchmark::State& state)
{
    sync_round_trips(state, true);
}
BENCHMARK(BM_SyncStoreUnchanged);

// The frame bytes of a message, as our writer puts them on the wire.
std::string frame_of(const Data& message)
{
    const auto text = write_data_json(message);
    qel_common::bytes_codec::WriteBuffer buffer;
    if (!qel_common::bytes_codec::frame_encode(false, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                               buffer)) {
        std::abort();
    }
    const auto bytes = buffer.pending();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool read_exact(int fd, char* into, std::size_t count)
{
    while (count > 0) {
        const auto n = ::read(fd, into, count);
        if (n <= 0) {
            return false;
        }
        into += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The floor of a round trip: the same request and reply bytes over a Unix stream socket pair,
// the far side a thread that reads the request whole and writes the reply.
void raw_exchanges(benchmark::State& state, const std::string& request, const std::string& reply)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    std::thread echo([&, fd = fds[1]] {
        std::string in(request.size(), '\0');
        while (read_exact(fd, in.data(), in.size()) && write_all(fd, reply)) {
        }
        ::close(fd);
    });
    std::string back(reply.size(), '\0');
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!write_all(fds[0], request) || !read_exact(fds[0], back.data(), back.size())) {
            state.SkipWithError("raw exchange");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::shutdown(fds[0], SHUT_WR);
    echo.join();
    ::close(fds[0]);
    report_percentiles(state, micros);
}

void BM_RawQueryExchange(benchmark::State& state)
{
    prepare_once();
    const auto pair = std::make_pair(qel_common::config::config_get(), qel_common::config::config2_get());
    raw_exchanges(state, frame_of(Data{kind::SyncConfig{}}), frame_of(Data{kind::SyncConfig{pair}}));
}
BENCHMARK(BM_RawQueryExchange);

void BM_RawStoreExchange(benchmark::State& state)
{
    prepare_once();
    const auto pair = std::make_pair(qel_common::config::config_get(), qel_common::config::config2_get());
    raw_exchanges(state, frame_of(Data{kind::SyncConfig{pair}}), frame_of(Data{kind::SyncConfig{}}));
}
BENCHMARK(BM_RawStoreExchange);

constexpr int kBurst = 2000;

// A burst of {"t":"Test"} frames on one per-user connection, then a query that drains them.
void BM_SmallMessages(benchmark::State& state)
{
    prepare_once();
    serve_once("");
    asio::io_context io(1);
    auto connection = connect(io, "");
    const Data test = kind::Test{};
    for (auto _ : state) {
        auto drained = run(io, [&]() -> asio::awaitable<bool> {
            for (int i = 0; i < kBurst; ++i) {
                if (!co_await ipc_client_send(*connection, test)) {
                    co_return false;
                }
            }
            auto reply = co_await round_trip(*connection, Data{kind::SyncConfig{}});
            co_return reply && reply->has_value();
        }());
        if (!drained) {
            state.SkipWithError("burst");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_SmallMessages);

// Counts whole frames in a byte stream cut anywhere: the frame boundaries our reader finds, without
// decoding the payloads.
class FrameBoundaries
{
public:
    // The frames that end within `bytes`.
    std::size_t take(std::span<const std::uint8_t> bytes)
    {
        std::size_t ended = 0;
        for (std::size_t at = 0; at < bytes.size();) {
            if (payload_left_ > 0) {
                const auto step = std::min<std::uint64_t>(payload_left_, bytes.size() - at);
                at += static_cast<std::size_t>(step);
                payload_left_ -= step;
                ended += payload_left_ == 0;
                continue;
            }
            header_[header_seen_++] = bytes[at++];
            const std::size_t header_length = (header_[0] & 3u) + 1;
            if (header_seen_ < header_length) {
                continue;
            }
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < header_length; ++i) {
                value |= std::uint32_t{header_[i]} << (8 * i);
            }
            header_seen_ = 0;
            payload_left_ = value >> 2;
            ended += payload_left_ == 0;
        }
        return ended;
    }

private:
    std::uint8_t header_[4]{};
    std::size_t header_seen_ = 0;
    std::uint64_t payload_left_ = 0;
};

// The floor of our small sends: each message framed as it is written (header and body in one
// write(2)), to a reader that finds every frame boundary and discards the payloads. Neither side
// writes or reads JSON.
void BM_RawSmallWrites(benchmark::State& state)
{
    const std::string body = write_data_json(Data{kind::Test{}});
    // One header byte holds the length of a body up to 63 bytes.
    if (body.size() > 63) {
        std::abort();
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    // The reader acknowledges each burst with one byte, as the query drains ours.
    std::thread reader([fd = fds[1]] {
        FrameBoundaries boundaries;
        std::vector<std::uint8_t> buffer(8192);
        std::size_t frames = 0;
        for (;;) {
            const auto n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            frames += boundaries.take({buffer.data(), static_cast<std::size_t>(n)});
            if (frames >= kBurst) {
                frames -= kBurst;
                if (!write_all(fd, "k")) {
                    break;
                }
            }
        }
        ::close(fd);
    });
    char frame[64];
    char ack = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            frame[0] = static_cast<char>(body.size() << 2);
            std::memcpy(frame + 1, body.data(), body.size());
            if (::write(fds[0], frame, body.size() + 1) != static_cast<ssize_t>(body.size() + 1)) {
                state.SkipWithError("write");
                break;
            }
        }
        if (!read_exact(fds[0], &ack, 1)) {
            state.SkipWithError("ack");
            break;
        }
    }
    ::shutdown(fds[0], SHUT_WR);
    reader.join();
    ::close(fds[0]);
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_RawSmallWrites);

// Connect, pass accept and authentication, get one answer, close.
void BM_ConnectsThroughAuthentication(benchmark::State& state)
{
    prepare_once();
    serve_once("_service");
    asio::io_context io(1);
    for (auto _ : state) {
        auto connection = connect(io, "_service");
        auto reply = run(io, round_trip(*connection, Data{kind::SyncConfig{}}));
        if (!reply || !reply->has_value()) {
            state.SkipWithError("not admitted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConnectsThroughAuthentication);

// Goals: a round trip's median within 3 times the raw exchange's; small messages at half the raw
// rate. The 99th percentiles and the means are printed beside them.
VARNO_BENCH_COUNTER_RATIO(sync_query_p50, "SyncConfig query p50 vs raw echo p50", "BM_SyncQuery", "BM_RawQueryExchange",
                          "p50_us", 0.33);
VARNO_BENCH_COUNTER_RATIO(sync_query_p99, "SyncConfig query p99 vs raw echo p99", "BM_SyncQuery", "BM_RawQueryExchange",
                          "p99_us", 0);
VARNO_BENCH_RATIO(sync_query, "SyncConfig query vs raw exchange (mean)", "BM_SyncQuery", "BM_RawQueryExchange", 0);
VARNO_BENCH_COUNTER_RATIO(sync_store_p50, "SyncConfig unchanged store p50 vs raw echo p50", "BM_SyncStoreUnchanged",
                          "BM_RawStoreExchange", "p50_us", 0.33);
VARNO_BENCH_COUNTER_RATIO(sync_store_p99, "SyncConfig unchanged store p99 vs raw echo p99", "BM_SyncStoreUnchanged",
                          "BM_RawStoreExchange", "p99_us", 0);
VARNO_BENCH_RATIO(sync_store, "SyncConfig unchanged store vs raw exchange (mean)", "BM_SyncStoreUnchanged",
                  "BM_RawStoreExchange", 0);
VARNO_BENCH_RATIO(small_messages, "Test frames vs raw writes", "BM_SmallMessages", "BM_RawSmallWrites", 0.5);

} // namespace
} // namespace libtarnwick::ipc
