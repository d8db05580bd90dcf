// ipc_test_peer: the real IPC code in a process of its own, for tests that need other uids
// and other executables than the test's.
//
//   ipc_test_peer serve POSTFIX LOG   serves the channel with ipc_server_loop on the system root
//                                     of VARNO_SYSTEM_ROOT, every record appended to LOG
//   ipc_test_peer query SOCKET        asks for the settings pair and prints "answered", "closed"
//                                     (the server ended the connection) or "refused: " + why
//   ipc_test_peer --server            a user's "--server" process: prints "ready", then waits
//   ipc_test_peer lookup              with root's user-main lookup on, prints the uid found or
//                                     the error, then "connect: ok" or "connect: " + the error
//   ipc_test_peer await SOCKET        tries every 1 ms until a SyncConfig query is answered, then
//                                     prints the steady clock's nanoseconds at the answer

#include "ipc_client.h"
#include "ipc_server.h"

#include "log.h"
#include "system_paths.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

namespace asio = boost::asio;
namespace ipc = libtarnwick::ipc;

// One write(2) per record, so a test reading the file sees each record whole and at once.
class FileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit FileSink(int fd)
        : fd_(fd)
    {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        std::string line(spdlog::level::to_string_view(msg.level).data(),
                         spdlog::level::to_string_view(msg.level).size());
        line += ' ';
        line.append(msg.payload.data(), msg.payload.size());
        line += '\n';
        if (::write(fd_, line.data(), line.size()) < 0) {
            std::perror("log write");
        }
    }
    void flush_() override {}

private:
    int fd_;
};

int serve(const std::string& postfix, const std::string& log_path)
{
    const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open log");
        return 2;
    }
    qel_common::log::add_sink(std::make_shared<FileSink>(fd));
    qel_common::log::set_default_level(qel_common::log::Level::Trace);
    asio::io_context io(1);
    int status = 0;
    asio::co_spawn(io, ipc::ipc_server_loop(postfix), [&](std::exception_ptr, qel_common::Result<void> result) {
        std::cerr << "server loop ended: " << (result ? "" : result.error().text) << "\n";
        status = 1;
    });
    io.run();
    return status;
}

template <class T>
T run(asio::awaitable<T> op)
{
    asio::io_context io(1);
    std::optional<T> out;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr, T value) { out.emplace(std::move(value)); });
    io.run();
    return std::move(*out);
}

// The server closing an unadmitted peer shows as a failed send or receive, whichever comes
// first: both are "closed", the reason goes to stderr.
asio::awaitable<std::string> query(std::string socket_path)
{
    auto connection = co_await ipc::ipc_connect_timeout(socket_path, 1000);
    if (!connection) {
        co_return "refused: " + connection.error().text;
    }
    if (auto sent = co_await ipc::ipc_client_send(**connection, ipc::Data{ipc::kind::SyncConfig{}}); !sent) {
        std::cerr << sent.error().text << "\n";
        co_return "closed";
    }
    auto reply = co_await ipc::ipc_client_receive_timed(**connection, 10000);
    if (!reply) {
        std::cerr << reply.error().text << "\n";
        co_return "closed";
    }
    const auto* sync = reply->has_value() ? std::get_if<ipc::kind::SyncConfig>(&**reply) : nullptr;
    co_return sync != nullptr && sync->value ? "answered" : "another reply";
}

// Any reply counts: the start-up benchmark's floor answers with a frame of its own.
asio::awaitable<bool> answered_once(std::string socket_path)
{
    auto connection = co_await ipc::ipc_connect_timeout(socket_path, 1000);
    if (!connection) {
        co_return false;
    }
    if (auto sent = co_await ipc::ipc_client_send(**connection, ipc::Data{ipc::kind::SyncConfig{}}); !sent) {
        co_return false;
    }
    auto reply = co_await ipc::ipc_client_receive_timed(**connection, 10000);
    co_return reply && reply->has_value();
}

int await_answer(const std::string& socket_path)
{
    while (!run(answered_once(socket_path))) {
        ::usleep(1000);
    }
    std::cout << std::chrono::steady_clock::now().time_since_epoch().count() << std::endl;
    return 0;
}

int lookup()
{
    ipc::set_root_user_main_lookup(true);
    const auto uid = ipc::find_user_main_uid();
    std::cout << (uid ? std::to_string(*uid) : uid.error().text) << "\n";
    // The connection goes inside the run: its socket belongs to that run's runtime.
    const auto connected = run([]() -> asio::awaitable<std::string> {
        auto connection = co_await ipc::ipc_client_connect("", 1000);
        co_return connection ? "ok" : connection.error().text;
    }());
    std::cout << "connect: " << connected << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qel_common::system_paths::set_root_from_environment();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 4) {
        return serve(argv[2], argv[3]);
    }
    if (mode == "query" && argc == 3) {
        std::cout << run(query(argv[2])) << std::endl;
        return 0;
    }
    if (mode == "--server" && argc == 2) {
        std::cout << "ready" << std::endl;
        ::pause();
        return 0;
    }
    if (mode == "await" && argc == 3) {
        return await_answer(argv[2]);
    }
    if (mode == "lookup" && argc == 2) {
        return lookup();
    }
    std::cerr << "usage: ipc_test_peer serve POSTFIX LOG | query SOCKET | --server | lookup | await SOCKET\n";
    return 2;
}
