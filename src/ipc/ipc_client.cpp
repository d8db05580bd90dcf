/*
 * Connects to local IPC channels over Unix sockets and waits a limited time for a message. A
 * channel postfix becomes a socket path and a frame limit, and one deadline covers the whole
 * connect. When root has switched on the per-thread lookup, the main channel's path comes instead
 * from the user whose "--server" process runs this same executable, with the console owner
 * settling doubtful cases.
 */
#include "ipc_client.h"

#include "console.h"
#include "process_info.h"
#include "process_table.h"

#include "config/settings_paths.h"
#include "platform_services.h"
#include "runtime/timeout.h"
#include "system_error.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

using boost::asio::awaitable;
using qel_common::ErrorKind;
using qel_common::make_error;
using Socket = boost::asio::local::stream_protocol::socket;

// Read when ipc_client_connect's body runs, so the value that counts is that of the thread running
// the coroutine.
thread_local bool root_user_main_lookup = false;

// The Mac's sun_path holds 104 bytes with its terminator; paths stay shorter on every platform.
constexpr std::size_t kMacSocketPathLimit = 104;

qel_common::Result<sockaddr_un> socket_address(const std::string& path)
{
    // The kernel would end the path at an interior null, and Linux takes a leading one as an
    // abstract name.
    if (path.find('\0') != std::string::npos) {
        return make_error(ErrorKind::InvalidInput, "paths must not contain interior null bytes");
    }
    if (path.size() >= kMacSocketPathLimit) {
        return make_error(ErrorKind::InvalidInput, "path must be shorter than SUN_LEN");
    }
    // Zeroed first, so the copy below needs no terminator of its own: at most 103 bytes are
    // written.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

} // namespace

std::uint64_t max_frame_length_for(std::string_view postfix)
{
    return postfix == "_service" ? kServiceMaxFrameLength : kDefaultMaxFrameLength;
}

// The path is held by reference and the body starts only when awaited, so the caller's string must
// live until then.
awaitable<ConnectResult> ipc_connect_timeout(const std::string& socket_path, std::uint64_t timeout_ms,
                                             std::uint64_t max_frame_length)
{
    const auto deadline = qel_common::runtime::deadline_after(timeout_ms);
    auto address = socket_address(socket_path);
    if (!address) {
        co_return address.error();
    }
    // Close-on-exec from birth: the updater thread starts child processes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        co_return qel_common::last_errno_error();
    }
    Socket socket(co_await boost::asio::this_coro::executor);
    boost::system::error_code ec;
    // From a successful assign on, the socket owns the descriptor and closes it on every early
    // return; after a failed one it must be closed by hand.
    socket.assign(boost::asio::local::stream_protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        co_return qel_common::error_from_code(ec);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
        if (errno != EINPROGRESS) {
            co_return qel_common::last_errno_error();
        }
        // The wait's own error is dropped, because SO_ERROR below gives the outcome. The closure
        // is a temporary that lives until this whole co_await expression ends, so its reference to
        // the socket holds.
        const bool writable = co_await qel_common::runtime::race_deadline(deadline, [&]() -> awaitable<void> {
            boost::system::error_code wait_ec;
            co_await socket.async_wait(Socket::wait_write,
                                       boost::asio::redirect_error(boost::asio::use_awaitable, wait_ec));
        }());
        if (!writable) {
            co_return qel_common::runtime::deadline_elapsed();
        }
        // Writable means the connect has finished, not that it succeeded; SO_ERROR holds 0 or the
        // errno it failed with.
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
            co_return qel_common::last_errno_error();
        }
        if (pending != 0) {
            co_return qel_common::errno_error(pending);
        }
    }
    auto connection = IpcConnection::from_socket(std::move(socket));
    if (!connection) {
        co_return connection.error();
    }
    (*connection)->set_max_frame_length(max_frame_length);
    co_return std::move(*connection);
}

awaitable<ConnectResult> ipc_client_connect(std::string_view postfix, std::uint64_t timeout_ms)
{
    std::string path;
    if (root_user_main_lookup && postfix.empty() && qel_common::platform_services()->effective_uid() == 0) {
        auto uid = find_user_main_uid();
        if (!uid) {
            co_return uid.error();
        }
        path = qel_common::config::ipc_dir(*uid, "") + "/ipc";
    } else {
        path = qel_common::config::ipc_socket_path(postfix);
    }
    // The path lives in this coroutine's frame while the inner one refers to it.
    co_return co_await ipc_connect_timeout(path, timeout_ms, max_frame_length_for(postfix));
}

// Not a coroutine itself, so the time-out starts at the call and not at the await.
awaitable<IpcReceived> ipc_client_receive_timed(IpcConnection& connection, std::uint64_t timeout_ms)
{
    return ipc_decode_message_until(connection, qel_common::runtime::deadline_after(timeout_ms));
}

void set_root_user_main_lookup(bool on)
{
    root_user_main_lookup = on;
}

// Candidates run this executable with "--server" as first argument. One distinct uid wins
// outright; with several, the console owner must be among them; with none, the console owner is
// taken as is. Uids 4242, 4343, 4242 reduce to 4242, 4343, and a console owned by 4343 decides.
qel_common::Result<std::uint32_t> find_user_main_uid()
{
    auto own_text = platform::darwin::process_info().current_executable_path();
    if (!own_text) {
        return own_text.error();
    }
    std::error_code ec;
    // Both sides are made canonical, so a start through a symbolic link still matches.
    const auto own = std::filesystem::canonical(*own_text, ec);
    if (ec) {
        return qel_common::error_from_code(ec);
    }
    const auto self = static_cast<std::int32_t>(::getpid());
    std::vector<std::uint32_t> uids;
    for (const auto& process : platform::darwin::process_table().snapshot()) {
        if (process.pid == self || !process.args || process.args->size() < 2 || (*process.args)[1] != "--server" ||
            !process.exe) {
            continue;
        }
        // A process whose executable cannot be resolved is passed over; it does not fail the
        // lookup.
        const auto exe = std::filesystem::canonical(*process.exe, ec);
        if (ec || exe != own) {
            continue;
        }
        // Skipping this entry could hide a second user and make an ambiguous result look unique.
        if (!process.uid) {
            return make_error(ErrorKind::Other, "Failed to read --server process uid");
        }
        uids.push_back(*process.uid);
    }
    // unique removes only adjacent duplicates, hence the sort.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    const auto console = platform::darwin::console_owner_uid();
    if (uids.empty()) {
        if (console) {
            return *console;
        }
        return make_error(ErrorKind::NotFound, "No --server process found for user main IPC");
    }
    if (uids.size() == 1) {
        return uids.front();
    }
    if (console && std::find(uids.begin(), uids.end(), *console) != uids.end()) {
        return *console;
    }
    return make_error(ErrorKind::Other, "Multiple --server processes found for user main IPC");
}

} // namespace libtarnwick::ipc
