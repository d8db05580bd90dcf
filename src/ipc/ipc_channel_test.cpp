#include "ipc_client.h"
#include "ipc_listener.h"
#include "ipc_server.h"
#include "json_writer.h"
#include "server_thread.h"

#include "bytes_codec/frame_codec.h"
#include "config/config.h"
#include "config/config2.h"
#include "config/settings_paths.h"
#include "isolated_test.h"
#include "peer_credentials.h"
#include "runtime/block_on.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

namespace asio = boost::asio;
namespace stdfs = std::filesystem;
using qel_common::runtime::block_on;

mode_t mode_of(const stdfs::path& path)
{
    struct stat st
    {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Says every socket peer runs as `uid`: a planted server then looks like a user's.
struct FakeCredentials final : platform::darwin::PeerCredentials
{
    explicit FakeCredentials(std::uint32_t uid)
        : uid(uid)
    {}
    std::uint32_t uid;
    std::optional<std::uint32_t> socket_peer_uid(int) override { return uid; }
    std::optional<std::int32_t> socket_peer_pid(int) override { return std::nullopt; }
};

// A bound, listening socket that accepts nothing: connects complete in its backlog, where they
// are counted.
class PlantedListener
{
public:
    explicit PlantedListener(const std::string& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
        EXPECT_EQ(::listen(fd_, 16), 0);
    }
    ~PlantedListener() { ::close(fd_); }
    PlantedListener(const PlantedListener&) = delete;
    PlantedListener& operator=(const PlantedListener&) = delete;

    std::size_t connections()
    {
        std::size_t count = 0;
        for (int fd; (fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; ++count) {
            ::close(fd);
        }
        return count;
    }

private:
    int fd_ = -1;
};

// Starts a listener and drops it at once; its socket file stays behind.
qel_common::Result<void> start_listener(std::string postfix)
{
    return block_on([postfix]() -> asio::awaitable<qel_common::Result<void>> {
        auto listener = co_await create_ipc_listener(postfix);
        if (!listener) {
            co_return listener.error();
        }
        co_return qel_common::Result<void>{};
    }());
}

class IpcChannel : public qel_common::testing::IsolatedTest
{
protected:
    // Client work runs on one runtime of the test's own: connections live on the runtime that made them.
    template <class T>
    T run(asio::awaitable<T> op)
    {
        std::optional<T> out;
        asio::co_spawn(client_io, store_into(out, std::move(op)), asio::detached);
        client_io.restart();
        client_io.run();
        return std::move(*out);
    }
    template <class T>
    static asio::awaitable<void> store_into(std::optional<T>& out, asio::awaitable<T> op)
    {
        out.emplace(co_await std::move(op));
    }
    asio::io_context client_io;

    std::string service_path() const { return qel_common::config::ipc_socket_path("_service"); }

    // Waits until the server has started: the pid file is the last thing a start writes, after
    // the bind, the listen and the socket's mode.
    void wait_for_socket(const std::string& path) const
    {
        const auto pid_file = path + ".pid";
        const auto pid = std::to_string(::getpid());
        for (int i = 0; i < 20000; ++i) {
            std::ifstream in(pid_file);
            std::string text;
            if (in >> text && text == pid) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        FAIL() << "no server started at " << path;
    }

    std::unique_ptr<IpcConnection> connect(const std::string& path)
    {
        auto connection = run(ipc_connect_timeout(path, 1000));
        EXPECT_TRUE(connection) << (connection ? "" : connection.error().text);
        return connection ? std::move(*connection) : nullptr;
    }

    IpcReceived exchange(IpcConnection& connection, Data message)
    {
        return run([&]() -> asio::awaitable<IpcReceived> {
            if (auto sent = co_await ipc_client_send(connection, message); !sent) {
                co_return sent.error();
            }
            co_return co_await ipc_client_receive_timed(connection, 20000);
        }());
    }

    // Raw bytes to the socket, then what comes back until the server closes.
    static std::string framed(std::string_view text)
    {
        qel_common::bytes_codec::WriteBuffer buffer;
        EXPECT_TRUE(qel_common::bytes_codec::frame_encode(
            false, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, buffer));
        const auto bytes = buffer.pending();
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

    static std::string raw_exchange(const std::string& path, std::string_view bytes)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        // The end of our data lets a channel that skips bad frames close once it has answered.
        ::shutdown(fd, SHUT_WR);
        std::string answer;
        char buffer[4096];
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (;;) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return answer;
    }

    void wait_for_log(std::string_view prefix)
    {
        for (int i = 0; i < 20000; ++i) {
            for (const auto& text : logs.texts()) {
                if (text.rfind(prefix, 0) == 0) {
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        }
        FAIL() << "no log line starting with " << prefix;
    }
};

// The same fixture under the names of what each group of tests checks.
class IpcListenerProbes : public IpcChannel
{};
class IpcGate : public IpcChannel
{};
class IpcClientTimeouts : public IpcChannel
{};
class IpcSettingsSyncChannel : public IpcChannel
{};

TEST_F(IpcListenerProbes, ServiceSocketModePidFileAndAnnouncement)
{
    ServerThread server("_service");
    wait_for_socket(service_path());
    wait_for_log("Started protected ipc service server: postfix=_service");
    EXPECT_EQ(mode_of(service_path()), 0666u);
    EXPECT_EQ(mode_of(stdfs::path(service_path()).parent_path()), 0711u);
    std::ifstream pid(service_path() + ".pid");
    std::string text;
    pid >> text;
    EXPECT_EQ(text, std::to_string(::getpid()));
    EXPECT_EQ(mode_of(service_path() + ".pid"), 0600u);
}

TEST_F(IpcSettingsSyncChannel, SyncConfigQueryAndStoreOnTheServiceChannel)
{
    auto config = qel_common::config::config_get();
    ServerThread server("_service");
    wait_for_socket(service_path());
    auto connection = connect(service_path());
    ASSERT_TRUE(connection);

    auto answer = exchange(*connection, Data{kind::SyncConfig{}});
    ASSERT_TRUE(answer) << answer.error().text;
    ASSERT_TRUE(answer->has_value());
    const auto* sync = std::get_if<kind::SyncConfig>(&**answer);
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->value);
    EXPECT_EQ(sync->value->first, qel_common::config::config_get());
    EXPECT_EQ(sync->value->second, qel_common::config::config2_get());

    // A store is answered with SyncConfig without a pair; a second one on the same connection too.
    auto pair = *sync->value;
    pair.second.options["api-server"] = "https://api.example.net";
    for (int round = 0; round < 2; ++round) {
        auto stored = exchange(*connection, Data{kind::SyncConfig{pair}});
        ASSERT_TRUE(stored && stored->has_value());
        EXPECT_EQ(**stored, Data{kind::SyncConfig{}});
    }
    EXPECT_EQ(qel_common::config::config2_get().options.at("api-server"), "https://api.example.net");
    EXPECT_EQ(logs.count("server restart"), 1u);
}

TEST_F(IpcSettingsSyncChannel, AnEqualPairIsRepliedToAndWritesNothing)
{
    // Both files on disk, dated in the past, so that any rewrite shows in their times.
    qel_common::config::config_set(qel_common::config::config_get());
    auto network_record = qel_common::config::config2_get();
    network_record.options["theme"] = "dark";
    qel_common::config::config2_set(network_record);
    const stdfs::path files[] = {qel_common::config::config_file_path(""), qel_common::config::config_file_path("2")};
    const auto past = stdfs::file_time_type::clock::now() - std::chrono::hours{24 * 365};
    for (const auto& file : files) {
        ASSERT_TRUE(stdfs::exists(file)) << file;
        stdfs::last_write_time(file, past);
    }

    ServerThread server("_service");
    wait_for_socket(service_path());
    auto connection = connect(service_path());
    ASSERT_TRUE(connection);
    auto answer = exchange(*connection, Data{kind::SyncConfig{}});
    ASSERT_TRUE(answer && answer->has_value());
    const auto pair = *std::get<kind::SyncConfig>(**answer).value;

    auto stored = exchange(*connection, Data{kind::SyncConfig{pair}});
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ(**stored, Data{kind::SyncConfig{}});
    // The same pair in a text our writer never makes ("c" first, blanks) is decoded, to the same end.
    std::string text = write_data_json(Data{kind::SyncConfig{pair}});
    const std::string_view tag = R"("t":"SyncConfig",)";
    ASSERT_EQ(text.find(tag), 1u);
    text.erase(1, tag.size());
    text.insert(text.size() - 1, R"( , "t" : "SyncConfig")");
    EXPECT_EQ(raw_exchange(service_path(), framed(text)), framed(R"({"t":"SyncConfig","c":null})"));
    for (const auto& file : files) {
        EXPECT_EQ(stdfs::last_write_time(file), past) << file;
    }
    EXPECT_EQ(logs.count("server restart"), 0u);
    EXPECT_FALSE(logs.mentions("restart the audio service"));
}

TEST_F(IpcGate, ServiceGateClosesOnOtherKindsAndBadFrames)
{
    ServerThread server("_service");
    wait_for_socket(service_path());

    auto connection = connect(service_path());
    ASSERT_TRUE(connection);
    auto refused = exchange(*connection, Data{kind::SystemInfo{}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "reset by the peer");
    wait_for_log("Rejected non-sync data on protected _service IPC channel: postfix=_service, "
                 "data_kind=Discriminant(3), peer_uid=Some(" +
                 std::to_string(::getuid()) + ")");

    // Invalid JSON in a whole frame: closed without a word.
    EXPECT_EQ(raw_exchange(service_path(), std::string("\x10{]{]", 5)), "");
    // A header announcing 1,048,577 bytes: above the channel's cap.
    const std::uint32_t header = (1048577u << 2) | 2u;
    EXPECT_EQ(raw_exchange(service_path(), std::string(reinterpret_cast<const char*>(&header), 3)), "");
    wait_for_log("ipc '_service' connection closed: Too big packet");
}

TEST_F(IpcGate, PipelinedSyncConfigsAreAnsweredInOrder)
{
    ServerThread server("_service");
    wait_for_socket(service_path());
    auto connection = connect(service_path());
    ASSERT_TRUE(connection);
    auto first = exchange(*connection, Data{kind::SyncConfig{}});
    ASSERT_TRUE(first && first->has_value());
    auto pair = *std::get<kind::SyncConfig>(**first).value;
    pair.second.options["api-server"] = "https://api.example.net";

    // A store and a query in one go: the store's empty reply comes first, then the new pair.
    const auto replies = run([&]() -> asio::awaitable<std::vector<IpcReceived>> {
        std::vector<IpcReceived> out;
        // One co_await per statement: g++ 12 mishandles co_await inside || and &&.
        const Data store_message = kind::SyncConfig{pair};
        const Data query_message = kind::SyncConfig{};
        const auto store = co_await ipc_client_send(*connection, store_message);
        const auto query = co_await ipc_client_send(*connection, query_message);
        if (!store || !query) {
            co_return out;
        }
        out.push_back(co_await ipc_client_receive_timed(*connection, 20000));
        out.push_back(co_await ipc_client_receive_timed(*connection, 20000));
        co_return out;
    }());
    ASSERT_EQ(replies.size(), 2u);
    ASSERT_TRUE(replies[0] && replies[0]->has_value());
    EXPECT_EQ(**replies[0], Data{kind::SyncConfig{}});
    ASSERT_TRUE(replies[1] && replies[1]->has_value());
    EXPECT_EQ(**replies[1], Data{kind::SyncConfig{pair}});
}

TEST_F(IpcGate, EndOfStreamAndHalfAFrameAreTraced)
{
    ServerThread server("_service");
    wait_for_socket(service_path());
    const auto connect_send_close = [&](std::string_view bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, service_path().data(), service_path().size());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    connect_send_close("");
    wait_for_log("ipc '_service' connection closed: reset by the peer");
    // A header announcing 16 bytes, then 5 of them and the end.
    connect_send_close(std::string(1, static_cast<char>(16 << 2)) + "{\"t\":");
    wait_for_log("ipc '_service' connection closed: bytes remaining on stream");
}

TEST_F(IpcListenerProbes, OnlyARootServerOnAProtectedChannelIsLive)
{
    const auto path = qel_common::config::ipc_socket_path("_uinput_ab");
    stdfs::create_directories(stdfs::path(path).parent_path());
    ::chmod(stdfs::path(path).parent_path().c_str(), 0711);
    {
        // Our own listener answers as this process's uid: as root, a live server.
        PlantedListener planted(path);
        auto second = start_listener("_uinput_ab");
        if (::geteuid() == 0) {
            ASSERT_FALSE(second);
            EXPECT_EQ(second.error().kind, qel_common::ErrorKind::AddrInUse);
        }
    }
    stdfs::remove(path);

    // The same listener answering as uid 4242 is not live: its socket goes and the bind succeeds.
    // The pid file decides whether a second probe runs: only a plain pid of a sibling process.
    platform::darwin::set_peer_credentials(std::make_shared<FakeCredentials>(4242));
    struct Case
    {
        const char* name;
        std::string pid_file;
        std::size_t probes;
    };
    const Case cases[] = {
        {"our own pid with a plus", "+" + std::to_string(::getpid()) + "\n", 2},
        {"letters", "abc", 1},
        {"zero", "0", 1},
        {"empty", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stdfs::remove(path);
        PlantedListener planted(path);
        std::ofstream(path + ".pid") << c.pid_file;
        auto started = start_listener("_uinput_ab");
        EXPECT_TRUE(started) << (started ? "" : started.error().text);
        EXPECT_EQ(planted.connections(), c.probes);
    }
}

TEST_F(IpcGate, PerUserChannelSkipsBadFrames)
{
    ServerThread server("");
    const auto path = qel_common::config::ipc_socket_path("");
    wait_for_socket(path);
    EXPECT_EQ(mode_of(path), 0600u);
    // A bad frame, then a SyncConfig query: the query is still answered.
    const std::string query = "{\"t\":\"SyncConfig\"}";
    std::string bytes = std::string("\x10{]{]", 5) + static_cast<char>(query.size() << 2) + query;
    const auto answer = raw_exchange(path, bytes.substr(0, bytes.size()));
    EXPECT_NE(answer.find("\"t\":\"SyncConfig\""), std::string::npos);
}

TEST_F(IpcListenerProbes, ASecondServerFailsAtBind)
{
    ServerThread first("_service");
    wait_for_socket(service_path());
    wait_for_log("Started protected ipc service server");
    // A first query has the server make and store the settings, which syncs to disk: the probe
    // below, which waits a second for its answer, must not wait on a busy disk.
    const std::string query = "{\"t\":\"SyncConfig\"}";
    ASSERT_NE(raw_exchange(service_path(), static_cast<char>(query.size() << 2) + query).find("SyncConfig"),
              std::string::npos);
    auto second = start_listener("_service");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, qel_common::ErrorKind::AddrInUse);
    wait_for_log("Failed to start ipc_service server at path " + service_path() + ": ");
}

TEST_F(IpcListenerProbes, StaleSocketIsRemovedAndBound)
{
    ASSERT_TRUE(start_listener("_service"));
    // The listener is gone, its socket file stays: the next start finds nobody and rebinds.
    ASSERT_TRUE(stdfs::exists(service_path()));
    auto again = start_listener("_service");
    EXPECT_TRUE(again) << again.error().text;
}

TEST_F(IpcClientTimeouts, ClientTimeOutsAndMissingSockets)
{
    // Nothing to wait for: the error comes at once, not when the minute is up.
    const auto asked = std::chrono::steady_clock::now();
    const auto missing = run(ipc_connect_timeout((system_root() / "tmp/none").string(), 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds{30});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, qel_common::ErrorKind::NotFound);

    // A listener that accepts nothing and never writes.
    asio::io_context io;
    const auto path = (system_root() / "tmp/hung").string();
    asio::local::stream_protocol::acceptor hung(io, asio::local::stream_protocol::endpoint(path));
    auto connection = connect(path);
    ASSERT_TRUE(connection);
    auto timed_out = run(ipc_client_receive_timed(*connection, 100));
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().text, "deadline has elapsed");

    // Half a frame before the time-out, the rest after: the next receive completes it.
    auto peer = hung.accept();
    const std::string body = "{\"t\":\"Test\"}";
    const std::string frame = static_cast<char>(body.size() << 2) + body;
    asio::write(peer, asio::buffer(frame.substr(0, 5)));
    EXPECT_FALSE(run(ipc_client_receive_timed(*connection, 100)));
    asio::write(peer, asio::buffer(frame.substr(5)));
    auto whole = run(ipc_client_receive_timed(*connection, 1000));
    ASSERT_TRUE(whole && whole->has_value());
    EXPECT_EQ(**whole, Data{kind::Test{}});
}

} // namespace
} // namespace libtarnwick::ipc
