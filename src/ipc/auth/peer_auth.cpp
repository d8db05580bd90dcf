/*
 * Decides whether a process that connected to a protected socket may talk to this one. The
 * decision runs in two stages, each of which can end it: the peer's uid is compared with root and
 * the console owner, then its executable path is resolved and compared with our own. Lower-level
 * failures come back as error results and end up as the text of a single warning. The two
 * throttles are the only state kept between calls, and each stage's rejections count in its own.
 */
#include "peer_auth.h"

#include "console.h"
#include "log.h"
#include "log_throttle.h"
#include "peer_credentials.h"
#include "process_info.h"
#include "process_state.h"
#include "utf8.h"

#include <sys/stat.h>

namespace libtarnwick::ipc::auth {
namespace {

constexpr std::string_view kTarget = "libtarnwick::ipc::ipc_auth";

using qel_common::Error;
using qel_common::ErrorKind;
using qel_common::Result;

// One throttle per rule, shared by every server loop of the process: a console user's process
// must not be able to flood root's log through either rule.
LogThrottle& uid_throttle()
{
    static LogThrottle instance;
    return instance;
}

LogThrottle& exe_throttle()
{
    static LogThrottle instance;
    return instance;
}

// The constant exists for its initializer, which registers the reset during static initialization.
const bool kResetRegistered = qel_common::process_state::register_reset([] { reset_rejection_throttles(); });

template <class T>
std::string some_or_none(const std::optional<T>& value)
{
    return value ? "Some(" + std::to_string(*value) + ")" : std::string("None");
}

// Folds A to Z only. Bytes of multi-byte UTF-8 characters fall outside that range and pass
// unchanged, so non-ASCII letters must match exactly.
std::string ascii_lower(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool named_like_the_app(const std::filesystem::path& path, std::string_view app_name)
{
    const auto name = path.filename();
    // A path ending in a slash has an empty filename; that and the dot entries name no executable.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const auto lower = ascii_lower(qel_common::utf8::to_lossy(name.string()));
    return lower == ascii_lower(qel_common::utf8::to_lossy(app_name)) || lower == "service";
}

// Resolves links and dot segments, which requires the path to exist. The error_code overload turns
// a missing file into an Error instead of an exception.
Result<std::filesystem::path> canonical(const std::string& path, const std::string& what)
{
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    if (ec) {
        return Error{ErrorKind::Other, "Failed to canonicalize " + what + " path '" + path +
                                           "': " + qel_common::utf8::to_lossy(ec.message())};
    }
    return resolved;
}

// Tries the cheapest proof first: the same file is accepted on any channel, a sibling only on
// "_service". Any path that can't be resolved, the peer's or our own, is a refusal.
Result<void> check_executable(std::optional<std::int32_t> pid, std::string_view postfix, std::string_view app_name)
{
    if (!pid) {
        return Error{ErrorKind::PermissionDenied,
                     "Failed to resolve peer pid on ipc channel '" + std::string(postfix) + "'"};
    }
    auto peer = peer_executable_path(*pid);
    if (!peer) {
        return peer.error();
    }
    auto own_text = platform::darwin::process_info().current_executable_path();
    if (!own_text) {
        return Error{own_text.error().kind, "Failed to resolve current executable path: " + own_text.error().text};
    }
    auto own = canonical(*own_text, "current executable");
    if (!own) {
        return own.error();
    }
    if (same_executable(*peer, *own)) {
        return {};
    }
    // Both names are tested, so the sibling exception also needs this process to be called like
    // the app or "service". The folders are compared by device and inode too, not just by
    // spelling.
    if (postfix == "_service" && peer->has_parent_path() && own->has_parent_path() &&
        same_executable(peer->parent_path(), own->parent_path()) && named_like_the_app(*peer, app_name) &&
        named_like_the_app(*own, app_name)) {
        return {};
    }
    return Error{ErrorKind::PermissionDenied, "Peer executable path mismatch on ipc channel '" + std::string(postfix) +
                                                  "': peer_pid=" + std::to_string(*pid) + ", peer_exe='" +
                                                  peer->string() + "', current_exe='" + own->string() + "'"};
}

} // namespace

Result<std::filesystem::path> peer_executable_path(std::int32_t pid)
{
    // The lookup's own error is dropped: a failed query and an empty path give the same NotFound
    // message with the pid.
    auto path = platform::darwin::process_info().process_path(pid);
    if (!path || path->empty()) {
        return Error{ErrorKind::NotFound, "Failed to query peer process path from pid " + std::to_string(pid)};
    }
    return canonical(*path, "peer executable");
}

bool same_executable(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Equal paths return before any stat, so they match even if nothing exists there. For
    // differing paths, a stat that fails on either side means no match.
    if (a == b) {
        return true;
    }
    struct stat sa
    {};
    struct stat sb
    {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Admission authenticate_ipc_peer(int socket_fd, std::string_view postfix, std::string_view app_name)
{
    auto& credentials = platform::darwin::peer_credentials();
    const auto pid = credentials.socket_peer_pid(socket_fd);
    const auto uid = credentials.socket_peer_uid(socket_fd);
    const auto console = platform::darwin::console_owner_uid();

    // A missing uid fails at once, and without a console owner just uid 0 is left. With console
    // owner 4242, uids 0 and 4242 pass and 4343 does not.
    const bool uid_ok = uid && (*uid == 0 || (console && *uid == *console));
    if (!uid_ok) {
        // Tick on every rejection, printed or not, or the count in the next printed line would be
        // too low.
        const auto tick = uid_throttle().tick();
        if (tick.report) {
            qel_common::log::warn(kTarget, "Rejected unauthorized connection on protected service-scoped IPC channel: "
                                           "postfix=" +
                                               std::string(postfix) + ", peer_uid=" + some_or_none(uid) +
                                               ", active_uid=" + some_or_none(console) + throttle_suffix(tick.count));
        }
        return Admission::Rejected;
    }
    // Root and the console owner are still subject to this rule; a missing pid is refused inside
    // it.
    if (auto checked = check_executable(pid, postfix, app_name); !checked) {
        const auto tick = exe_throttle().tick();
        if (tick.report) {
            qel_common::log::warn(kTarget, "Rejected unauthorized connection on protected service-scoped IPC channel "
                                           "due to executable mismatch: postfix=" +
                                               std::string(postfix) + ", peer_pid=" + some_or_none(pid) +
                                               ", err=" + checked.error().text + throttle_suffix(tick.count));
        }
        return Admission::Rejected;
    }
    return Admission::Admitted;
}

void reset_rejection_throttles()
{
    uid_throttle().reset();
    exe_throttle().reset();
}

} // namespace libtarnwick::ipc::auth
