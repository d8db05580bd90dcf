/*
 * Connects to a user's IPC socket, checks which process is at the other end, and only then asks
 * whether it has no active connections. The check takes the peer's uid and pid from the connected
 * socket and compares the uid and the executable behind the pid with what is expected, so a
 * rejected peer is sent nothing. A failed connection, a rejected peer, a failed send and any reply
 * but true all end the round of users with false.
 */
#include "session_check.h"

#include "auth/peer_auth.h"
#include "ipc_client.h"
#include "ipc_decode.h"

#include "config/app_names.h"
#include "config/settings_paths.h"
#include "peer_credentials.h"
#include "system_paths.h"

#include <filesystem>

namespace libtarnwick::ipc {
namespace {

using boost::asio::awaitable;

// "/Applications/<app>.app/Contents/MacOS/<app>", below the system root.
std::filesystem::path expected_user_executable()
{
    const std::string app = qel_common::config::app_name();
    return qel_common::system_paths::get(qel_common::system_paths::Entry::Applications) /
           (app + ".app/Contents/MacOS/" + app);
}

bool peer_is_users_application(int fd, std::uint32_t uid)
{
    auto& credentials = ::platform::darwin::peer_credentials();
    const auto peer_uid = credentials.socket_peer_uid(fd);
    const auto peer_pid = credentials.socket_peer_pid(fd);
    // Both values must be known, and a pid of zero or below names no single process whose
    // executable could be looked up.
    if (!peer_uid || !peer_pid || *peer_pid <= 0 || *peer_uid != uid) {
        return false;
    }
    const auto peer_path = auth::peer_executable_path(*peer_pid);
    if (!peer_path) {
        return false;
    }
    // The error_code overload turns a missing application into a rejection instead of an
    // exception, and canonical resolves symbolic links before the comparison.
    std::error_code error;
    const auto expected = std::filesystem::canonical(expected_user_executable(), error);
    return !error && auth::same_executable(*peer_path, expected);
}

bool answers_idle(const IpcReceived& received)
{
    // The outer test covers a failed receive, the inner one a receive that succeeded without
    // yielding a message.
    if (!received || !received->has_value()) {
        return false;
    }
    // The question is sent as this same kind with a default value, so the kind alone proves
    // nothing; the value must equal true.
    const auto* answer = std::get_if<kind::HasNoActiveConns>(&**received);
    return answer != nullptr && answer->value == true;
}

} // namespace

awaitable<qel_common::Result<std::unique_ptr<IpcConnection>>>
connect_verified_user_main(std::uint32_t uid, std::uint64_t connect_timeout_ms)
{
    const std::string socket_path = qel_common::config::ipc_dir(uid, "") + "/ipc";
    auto connection = co_await ipc_connect_timeout(socket_path, connect_timeout_ms);
    if (!connection) {
        co_return std::move(connection).error();
    }
    if (!peer_is_users_application((*connection)->native_handle(), uid)) {
        co_return qel_common::make_error(qel_common::ErrorKind::PermissionDenied,
                                         "Rejected user IPC peer for uid " + std::to_string(uid));
    }
    co_return std::move(*connection);
}

awaitable<bool> active_session_check(std::vector<std::uint32_t> users, SessionCheckTimeouts timeouts)
{
    for (const auto uid : users) {
        auto connection = co_await connect_verified_user_main(uid, timeouts.connect_ms);
        if (!connection) {
            // Returning here leaves the later users unasked: if 501 fails in {501, 502}, no
            // connection to 502 is made.
            co_return false;
        }
        if (!co_await ipc_client_send(**connection, Data{kind::HasNoActiveConns{}})) {
            co_return false;
        }
        if (!answers_idle(co_await ipc_client_receive_timed(**connection, timeouts.answer_ms))) {
            co_return false;
        }
        // The connection closes here, before the next user is asked.
    }
    co_return true;
}

} // namespace libtarnwick::ipc
