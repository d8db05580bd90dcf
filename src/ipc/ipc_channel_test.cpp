#include "ipc_client.h"
#include "ipc_listener.h"
#include "ipc_server.h"

#include "config/config.h"
#include "config/config2.h"
#include "config/settings_paths.h"
#include "isolated_test.h"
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

// A server loop on a thread of its own, as the daemon runs it.
class ServerThread
{
public:
    explicit ServerThread(std::string postfix)
    {
        std::promise<void> started;
        auto ready = started.get_future();
        thread_ = std::thread([this, postfix, &started]() mutable {
            asio::co_spawn(io_, serve(this, postfix), asio::detached);
            started.set_value();
            io_.run();
        });
        ready.wait();
    }
    ~ServerThread()
    {
        io_.stop();
        thread_.join();
    }

    // Parameters, not lambda captures: the coroutine outlives the lambda object that would start it.
    static asio::awaitable<void> serve(ServerThread* self, std::string postfix)
    {
        self->result_ = co_await ipc_server_loop(std::move(postfix));
        self->stopped_ = true;
    }

    asio::io_context io_;
    std::thread thread_;
    qel_common::Result<void> result_;
    std::atomic<bool> stopped_{false};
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
    static std::string raw_exchange(const std::string& path, std::string_view bytes)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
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

TEST_F(IpcChannel, ServiceSocketModePidFileAndAnnouncement)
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

TEST_F(IpcChannel, SyncConfigQueryAndStoreOnTheServiceChannel)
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

TEST_F(IpcChannel, AnEqualPairIsRepliedToAndWritesNothing)
{
    qel_common::config::config_set(qel_common::config::config_get());
    ServerThread server("_service");
    wait_for_socket(service_path());
    auto connection = connect(service_path());
    ASSERT_TRUE(connection);
    auto answer = exchange(*connection, Data{kind::SyncConfig{}});
    ASSERT_TRUE(answer && answer->has_value());
    const auto pair = *std::get<kind::SyncConfig>(**answer).value;
    const auto identity = qel_common::config::config_file_path("");
    const auto network = qel_common::config::config_file_path("2");
    const auto identity_time = stdfs::exists(identity) ? stdfs::last_write_time(identity) : stdfs::file_time_type{};
    const bool network_existed = stdfs::exists(network);

    auto stored = exchange(*connection, Data{kind::SyncConfig{pair}});
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ(**stored, Data{kind::SyncConfig{}});
    if (stdfs::exists(identity)) {
        EXPECT_EQ(stdfs::last_write_time(identity), identity_time);
    }
    EXPECT_EQ(stdfs::exists(network), network_existed);
    EXPECT_EQ(logs.count("server restart"), 0u);
    EXPECT_FALSE(logs.mentions("restart the audio service"));
}

TEST_F(IpcChannel, ServiceGateClosesOnOtherKindsAndBadFrames)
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

TEST_F(IpcChannel, PerUserChannelSkipsBadFrames)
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

TEST_F(IpcChannel, ASecondServerFailsAtBind)
{
    ServerThread first("_service");
    wait_for_socket(service_path());
    wait_for_log("Started protected ipc service server");
    auto second = start_listener("_service");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, qel_common::ErrorKind::AddrInUse);
    wait_for_log("Failed to start ipc_service server at path " + service_path() + ": ");
}

TEST_F(IpcChannel, StaleSocketIsRemovedAndBound)
{
    ASSERT_TRUE(start_listener("_service"));
    // The listener is gone, its socket file stays: the next start finds nobody and rebinds.
    ASSERT_TRUE(stdfs::exists(service_path()));
    auto again = start_listener("_service");
    EXPECT_TRUE(again) << again.error().text;
}

TEST_F(IpcChannel, ClientTimeOutsAndMissingSockets)
{
    const auto missing = run(ipc_connect_timeout((system_root() / "tmp/none").string(), 10000));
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
