/*
 * Sets up the Unix socket of one channel and takes connections from it. create_ipc_listener works
 * in a fixed order: repair the folder, scrub it if the repair reports so, probe for a live server,
 * remove a dead socket, bind, set the mode, write the pid file. If a probe succeeds, the old
 * socket is left alone and the bind then fails with "address in use", which is how a second server
 * learns that it is not wanted. The acceptor that results moves into IpcListener, whose accept()
 * yields one connection per call.
 */
#include "ipc_listener.h"

#include "ipc_client.h"
#include "ipc_fs.h"
#include "peer_credentials.h"
#include "process_table.h"

#include "config/settings_paths.h"
#include "log.h"
#include "platform_services.h"
#include "system_error.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

using boost::asio::awaitable;
using qel_common::Error;
using qel_common::ErrorKind;
using qel_common::Result;
using Acceptor = boost::asio::local::stream_protocol::acceptor;

constexpr std::string_view kTarget = "libtarnwick::ipc";
// Applied separately to the connect and to the reply, so on "_service" these two waits can add up
// to 2000 ms for one probe.
constexpr std::uint64_t kProbeTimeoutMs = 1000;
constexpr int kBacklog = 1024;
// The size of sun_path on macOS. Linux has 108, so the longest path accepted here, 103 bytes, fits
// on both with its terminating zero.
constexpr std::size_t kMacSocketPathLimit = 104;

// Both processes running and of the same name: the recorded server may be a live sibling.
bool recorded_pid_is_a_sibling(std::uint64_t pid)
{
    // One snapshot serves both lookups, so the two names compared come from the same reading of
    // the table.
    const auto processes = platform::darwin::process_table().snapshot();
    const auto find = [&](std::int64_t wanted) {
        return std::find_if(processes.begin(), processes.end(),
                            [&](const platform::darwin::ProcessEntry& p) { return p.pid == wanted; });
    };
    const auto recorded = find(static_cast<std::int64_t>(pid));
    const auto self = find(::getpid());
    // A process missing from the snapshot gives false; both end() checks must come before the
    // iterators are dereferenced.
    return recorded != processes.end() && self != processes.end() && recorded->name == self->name;
}

// The descriptor is closed by hand on each failure until assign() succeeds; from then on the
// acceptor owns it and closes it.
Result<Acceptor> bind_listener(const boost::asio::any_io_executor& executor, const std::string& path)
{
    // The kernel reads a file system socket path only up to its first zero, so an inner zero would
    // bind a shorter name than the one given.
    if (path.find('\0') != std::string::npos) {
        return qel_common::make_error(ErrorKind::InvalidInput, "paths must not contain interior null bytes");
    }
    if (path.size() >= kMacSocketPathLimit) {
        return qel_common::make_error(ErrorKind::InvalidInput, "path must be shorter than SUN_LEN");
    }
    // Zeroed as a whole, because the memcpy below brings no terminator along.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return qel_common::last_errno_error();
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        // Taken before close(), which may overwrite errno.
        const auto error = qel_common::last_errno_error();
        ::close(fd);
        return error;
    }
    Acceptor acceptor(executor);
    boost::system::error_code ec;
    acceptor.assign(boost::asio::local::stream_protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        return qel_common::error_from_code(ec);
    }
    return acceptor;
}

} // namespace

IpcListener::IpcListener(Acceptor acceptor)
    : acceptor_(std::move(acceptor))
{}

awaitable<Result<std::unique_ptr<IpcConnection>>> IpcListener::accept()
{
    for (;;) {
        // bind_listener opened the socket non-blocking, so an empty queue returns EAGAIN here
        // instead of stalling the executor's thread.
        const int fd = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            IpcConnection::Socket socket(acceptor_.get_executor());
            boost::system::error_code ec;
            socket.assign(boost::asio::local::stream_protocol(), fd, ec);
            if (ec) {
                ::close(fd);
                co_return qel_common::error_from_code(ec);
            }
            co_return IpcConnection::from_socket(std::move(socket));
        }
        // Anything else, such as EMFILE when descriptors run out, ends this call with an error but
        // leaves acceptor_ open.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            co_return qel_common::last_errno_error();
        }
        boost::system::error_code ec;
        // redirect_error puts a failed or cancelled wait into ec; without it the coroutine would
        // throw instead of returning a Result. Readiness is only a hint, so the loop tries accept4
        // again.
        co_await acceptor_.async_wait(Acceptor::wait_read, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (ec) {
            co_return qel_common::error_from_code(ec);
        }
    }
}

awaitable<bool> probe_live_ipc_server(std::string_view postfix)
{
    auto connection = co_await ipc_client_connect(postfix, kProbeTimeoutMs);
    if (!connection) {
        co_return false;
    }
    // A local user may plant a listener of their own in a channel directory: on protected
    // channels only a root server counts.
    if (qel_common::config::is_protected_postfix(postfix) &&
        platform::darwin::peer_credentials().socket_peer_uid((*connection)->native_handle()) != 0u) {
        co_return false;
    }
    if (postfix != "_service") {
        co_return true;
    }
    if (!co_await ipc_client_send(**connection, Data{kind::SyncConfig{}})) {
        co_return false;
    }
    auto reply = co_await ipc_client_receive_timed(**connection, kProbeTimeoutMs);
    if (!reply || !reply->has_value()) {
        co_return false;
    }
    const auto* sync = std::get_if<kind::SyncConfig>(&**reply);
    // The request went out with an empty value, so a reply that merely echoes it does not count as
    // live.
    co_return sync != nullptr && sync->value.has_value();
}

// The postfix is taken by value: the coroutine frame keeps its own copy, which the probes view
// across their suspensions.
awaitable<Result<IpcListener>> create_ipc_listener(std::string postfix)
{
    const bool protected_channel = qel_common::config::is_protected_postfix(postfix);
    const std::filesystem::path socket_path = qel_common::config::ipc_socket_path(postfix);
    // For a path of "/" parent_path() is "/" again, so there would be no file name to bind.
    if (!socket_path.has_parent_path() || socket_path.parent_path() == socket_path) {
        co_return Error{ErrorKind::InvalidInput, "invalid ipc path: " + socket_path.string()};
    }
    const auto dir = socket_path.parent_path();
    auto repaired = fs::ensure_ipc_parent_dir(dir, postfix, protected_channel);
    if (!repaired) {
        co_return repaired.error();
    }
    // Repair before trust: whatever a foreign owner left in a repaired directory goes before
    // its pid file is read or its socket probed.
    if (*repaired) {
        if (auto scrubbed = fs::scrub_ipc_dir(dir, postfix); !scrubbed) {
            co_return scrubbed.error();
        }
    }
    const std::filesystem::path pid_file = socket_path.string() + ".pid";
    bool live = false;
    if (const auto pid = fs::read_ipc_pid_file(pid_file); pid && recorded_pid_is_a_sibling(*pid)) {
        live = co_await probe_live_ipc_server(postfix);
    }
    // Runs whatever the pid file said: a matching pid only earns an extra attempt, and a missing
    // file does not rule out a live server.
    if (!live) {
        live = co_await probe_live_ipc_server(postfix);
    }
    if (!live) {
        fs::remove_stale_ipc_socket(socket_path, postfix);
    }

    auto acceptor = bind_listener(co_await boost::asio::this_coro::executor, socket_path.string());
    if (!acceptor) {
        qel_common::log::error(kTarget, "Failed to start ipc" + postfix + " server at path " + socket_path.string() +
                                            ": " + acceptor.error().text);
        co_return acceptor.error();
    }
    if (postfix == "_service") {
        qel_common::log::info(kTarget, "Started protected ipc service server: postfix=" + postfix);
    } else {
        qel_common::log::info(kTarget, "Started ipc" + postfix + " server at path: " + socket_path.string());
    }
    // Connecting needs write permission on the socket. With 0666 any uid may pass this check on a
    // protected channel, while 0600 admits only the owner and root. On failure the name is
    // unlinked too, since closing the acceptor does not remove it.
    if (::chmod(socket_path.c_str(), protected_channel ? 0666 : 0600) != 0) {
        const auto error = qel_common::last_errno_error();
        qel_common::log::error(kTarget, "Failed to set permissions on ipc" + postfix + " socket at path " +
                                            socket_path.string() + ": " + error.text);
        ::unlink(socket_path.c_str());
        co_return Error{ErrorKind::PermissionDenied, error.text};
    }
    // Only a warning, because the socket is already bound and usable without the file.
    if (auto written = fs::write_ipc_pid_file(pid_file, static_cast<std::uint64_t>(::getpid())); !written) {
        qel_common::log::warn("libtarnwick::ipc::ipc_fs", "Failed to write pid file for postfix '" + postfix +
                                                              "', path='" + pid_file.string() +
                                                              "', err=" + written.error().text);
    }
    co_return IpcListener(std::move(*acceptor));
}

} // namespace libtarnwick::ipc
