/*
 * Prepares the directory that holds IPC sockets, reads and writes pid files, and removes left-over
 * entries. Directories and pid files are opened without following a symlink in the last path
 * component, then checked and changed through that descriptor, so a path swapped in between cannot
 * redirect the change. Entries are removed relative to an open directory by one shared helper. Pid
 * reading yields no value on failure, stale socket removal only logs its failure, and the other
 * public functions return an Error. Owner and mode of the directory are checked only by
 * ensure_ipc_parent_dir, not by the removal functions.
 */
#include "ipc_fs.h"

#include "log.h"
#include "system_error.h"
#include "unique_fd.h"
#include "utf8.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::ipc::fs {
namespace {

constexpr std::string_view kTarget = "libtarnwick::ipc::ipc_fs";
// Bounds both the read buffer and the parser. The largest 64-bit number has 20 digits, which
// leaves 44 bytes for a sign and white space.
constexpr std::size_t kPidFileReadLimit = 64;

using qel_common::Error;
using qel_common::ErrorKind;

Error with_text(ErrorKind kind, std::string text)
{
    return Error{kind, std::move(text)};
}

// The error of the failed call, its message prefixed; the kind stays that of the system error.
Error system_failure(const std::string& prefix, int errno_value)
{
    auto error = qel_common::errno_error(errno_value);
    error.text = prefix + error.text;
    return error;
}

using Fd = qel_common::UniqueFd;

// Not O_DIRECTORY: a planted non-directory must reach the type check and its own message.
// O_NONBLOCK keeps a planted FIFO from blocking the open.
int open_dir_no_follow(const std::filesystem::path& dir)
{
    return ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Tests for a space starting at byte `at`, which must not exceed the size of `text` or substr
// throws. `*length` is written only on a match. No entry of the table is a prefix of another, so
// their order does not matter.
bool is_unicode_space(std::string_view text, std::size_t at, std::size_t* length)
{
    // The white-space characters of Unicode that can appear in a pid file's text.
    static constexpr std::string_view kSpaces[] = {
        "\t",           "\n",           "\v",           "\f",           "\r",           " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    for (auto space : kSpaces) {
        if (text.substr(at, space.size()) == space) {
            *length = space.size();
            return true;
        }
    }
    return false;
}

// Returns a view into the caller's bytes, so the string behind `text` must outlive the result.
std::string_view trim_unicode_space(std::string_view text)
{
    std::size_t length = 0;
    while (!text.empty() && is_unicode_space(text, 0, &length)) {
        text.remove_prefix(length);
    }
    bool trimmed = true;
    while (!text.empty() && trimmed) {
        trimmed = false;
        // UTF-8 cannot be matched backwards from its last byte alone, so the last 1, 2 and 3 bytes
        // are tried in turn. The length must equal the size tried: in "1 23" the last three bytes
        // start with a one-byte space, and without that test " 23" would be cut off, leaving "1".
        for (std::size_t size = 1; size <= 3 && size <= text.size(); ++size) {
            if (is_unicode_space(text, text.size() - size, &length) && length == size) {
                text.remove_suffix(size);
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

} // namespace

// Succeeds only when the directory belongs to the effective user and has exactly the wanted mode.
// The value is true if an existing owner or mode had to be changed; creating the directory does
// not count by itself.
Result<bool> ensure_ipc_parent_dir(const std::filesystem::path& dir, std::string_view postfix, bool protected_channel)
{
    const std::string context = "postfix=" + std::string(postfix) + ", parent=" + dir.string();
    // With 0711 other users can reach an entry whose name they know but cannot list the directory;
    // with 0700 they can do neither.
    const mode_t wanted = protected_channel ? 0711 : 0700;
    bool repaired = false;

    Fd fd(open_dir_no_follow(dir));
    if (!fd && errno == ENOENT) {
        // EEXIST means another process created the path since the failed open. It is accepted here
        // because the reopened descriptor goes through the same checks as one that was there from
        // the start.
        if (::mkdir(dir.c_str(), wanted) != 0 && errno != EEXIST) {
            return system_failure("failed to mkdir ipc parent dir: " + context + ", err=", errno);
        }
        fd.reset(open_dir_no_follow(dir));
    }
    if (!fd) {
        return system_failure("failed to open ipc parent dir (no-follow): " + context + ", err=", errno);
    }
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0) {
        return system_failure("failed to stat ipc parent dir: " + context + ", err=", errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return with_text(ErrorKind::PermissionDenied, "ipc parent is not directory: " + context);
    }
    const uid_t euid = ::geteuid();
    // Only root can take over a foreign directory, and only for a protected channel. A failed
    // chown is just logged, because the owner check below still sees the old uid and refuses.
    if (euid == 0 && st.st_uid != 0 && protected_channel) {
        if (const int rc = ::fchown(fd.get(), 0, static_cast<gid_t>(-1)); rc != 0) {
            const auto error = qel_common::errno_error(errno);
            qel_common::log::warn(kTarget, "Failed to chown ipc parent dir, parent=" + dir.string() + ", postfix=" +
                                               std::string(postfix) + ", expected_uid=" + std::to_string(euid) +
                                               ", rc=" + std::to_string(rc) + ", err=" + error.text);
        } else {
            struct stat after
            {};
            // The owner check works on `st`, so it must be refreshed after the chown. If this stat
            // fails, the old owner stays in `st` and the call is refused.
            if (::fstat(fd.get(), &after) == 0) {
                st = after;
                repaired = true;
            }
        }
    }
    if (st.st_uid != euid) {
        return with_text(ErrorKind::PermissionDenied, "unsafe ipc parent owner, postfix=" + std::string(postfix) +
                                                          ", expected uid " + std::to_string(euid) + ", got " +
                                                          std::to_string(st.st_uid) + ": " + dir.string());
    }
    // The mask includes the setuid, setgid and sticky bits, so 01711 is also reset to 0711. This
    // also restores bits that the umask took from a fresh mkdir.
    if ((st.st_mode & 07777) != wanted) {
        if (::fchmod(fd.get(), wanted) != 0) {
            return system_failure("failed to chmod ipc parent dir: " + context + ", err=", errno);
        }
        repaired = true;
    }
    return repaired;
}

// Accepts one decimal number with optional surrounding white space and one leading plus: " +42\n"
// gives 42. Empty text, "12 34", "-5", zero and numbers beyond 64 bits give no value.
std::optional<std::uint64_t> parse_ipc_pid(std::string_view bytes)
{
    bytes = bytes.substr(0, kPidFileReadLimit);
    // Kept in a named variable because `digits` is a view into it.
    const std::string text = qel_common::utf8::to_lossy(bytes);
    std::string_view digits = trim_unicode_space(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t pid = 0;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // from_chars stops quietly at the first non-digit, so the end pointer must be compared to
    // reject trailing text such as "42x".
    if (err != std::errc{} || end != digits.data() + digits.size() || pid == 0) {
        return std::nullopt;
    }
    return pid;
}

std::optional<std::uint64_t> read_ipc_pid_file(const std::filesystem::path& file)
{
    // O_NONBLOCK lets the open of a FIFO return, so that the regular-file check below can turn it
    // down.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        return std::nullopt;
    }
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    char buffer[kPidFileReadLimit];
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) {
        return std::nullopt;
    }
    return parse_ipc_pid(std::string_view(buffer, static_cast<std::size_t>(n)));
}

// Writes the bare decimal digits, with no newline, to a file that must be regular and owned by the
// effective user.
Result<void> write_ipc_pid_file(const std::filesystem::path& file, std::uint64_t pid)
{
    const std::string name = file.string();
    // c_str() would end at the first NUL and the open would act on a shorter path.
    if (name.find('\0') != std::string::npos) {
        return with_text(ErrorKind::InvalidInput,
                         "invalid pid file path '" + name + "': file name contained an unexpected NUL byte");
    }
    // O_TRUNC is left out on purpose: an existing file keeps its content until its type and owner
    // have been checked.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600));
    if (!fd) {
        return system_failure("failed to open pid file with no-follow '" + name + "': ", errno);
    }
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0) {
        return system_failure("failed to stat pid file '" + name + "': ", errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return with_text(ErrorKind::PermissionDenied, "pid file path is not a regular file: '" + name + "'");
    }
    const uid_t euid = ::geteuid();
    if (st.st_uid != euid) {
        return with_text(ErrorKind::PermissionDenied, "pid file owner mismatch: expected uid " + std::to_string(euid) +
                                                          ", got " + std::to_string(st.st_uid) + " for '" + name + "'");
    }
    // The mode given to open applies only to a file it creates, so an existing one is set to 0600
    // here.
    if (::fchmod(fd.get(), 0600) != 0) {
        return system_failure("failed to chmod pid file '" + name + "': ", errno);
    }
    if (::ftruncate(fd.get(), 0) != 0) {
        return system_failure("failed to truncate pid file '" + name + "': ", errno);
    }
    const std::string digits = std::to_string(pid);
    std::size_t written = 0;
    // A write may take fewer bytes than asked, so the loop continues from `written`; a call
    // interrupted by a signal is repeated.
    while (written < digits.size()) {
        const auto n = ::write(fd.get(), digits.data() + written, digits.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return system_failure("failed to write pid file '" + name + "': ", errno);
        }
        if (n == 0) {
            return with_text(ErrorKind::WriteZero, "failed to write pid file '" + name + "': write returned 0 bytes");
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Removes one entry directly below `dir_fd`, which stays open and owned by the caller. `parent`
// serves only the messages. An entry that does not exist counts as success.
Result<void> remove_ipc_dir_entry(int dir_fd, const std::filesystem::path& parent, std::string_view name)
{
    const std::string context = "parent=" + parent.string() + ", entry=" + std::string(name);
    // A slash would let the name reach outside the directory behind `dir_fd`.
    if (name.find('/') != std::string_view::npos) {
        return with_text(ErrorKind::InvalidInput, "invalid ipc parent entry name (contains '/'): " + context);
    }
    if (name.find('\0') != std::string_view::npos) {
        return with_text(ErrorKind::InvalidInput, "invalid ipc parent entry name: " + context +
                                                      ", err=file name contained an unexpected NUL byte");
    }
    const std::string entry(name);
    struct stat st
    {};
    // A symlink is examined as itself, so a link to a directory is unlinked as a plain entry and
    // its target is left alone.
    if (::fstatat(dir_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return system_failure("failed to stat preexisting ipc parent dir entry by fd: " + context + ", err=", errno);
    }
    // unlinkat needs AT_REMOVEDIR for a directory and then removes it only if empty; a filled one
    // ends in the error below.
    const int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
    // ENOENT is tolerated again because the entry may vanish between the stat and this call.
    if (::unlinkat(dir_fd, entry.c_str(), flags) != 0 && errno != ENOENT) {
        return system_failure("failed to remove preexisting ipc parent dir entry by fd: " + context + ", err=", errno);
    }
    return {};
}

namespace {

// Splits the path into parent and entry name. A path ending in a slash has an empty file name and
// is refused, while a parent that does not exist leaves nothing to remove and succeeds.
Result<void> remove_stale_socket_entry(const std::filesystem::path& socket_path)
{
    const auto file_name = socket_path.filename().string();
    if (file_name.empty() || file_name == "." || file_name == ".." || !qel_common::utf8::is_valid(file_name)) {
        return with_text(ErrorKind::InvalidInput, "invalid ipc path: " + socket_path.string());
    }
    const auto dir = socket_path.parent_path();
    Fd fd(open_dir_no_follow(dir));
    if (!fd) {
        if (errno == ENOENT) {
            return {};
        }
        return system_failure("failed to open ipc parent dir for stale socket cleanup (no-follow): path=" +
                                  socket_path.string() + ", parent=" + dir.string() + ", err=",
                              errno);
    }
    return remove_ipc_dir_entry(fd.get(), dir, file_name);
}

} // namespace

// Best effort: a failure reaches the debug log but not the caller.
void remove_stale_ipc_socket(const std::filesystem::path& socket_path, std::string_view postfix)
{
    if (auto removed = remove_stale_socket_entry(socket_path); !removed) {
        qel_common::log::debug(kTarget, "Failed to remove stale ipc socket via secure parent fd: postfix=" +
                                            std::string(postfix) + ", err=" + removed.error().text);
    }
}

// Removes the socket and then its pid file: the postfix "_a" gives "ipc_a" and "ipc_a.pid". The
// first failure ends the call, so the pid file then stays. Unlike stale socket removal, a missing
// directory is an error here.
Result<void> scrub_ipc_dir(const std::filesystem::path& dir, std::string_view postfix)
{
    Fd fd(open_dir_no_follow(dir));
    if (!fd) {
        return system_failure("failed to open ipc parent dir for scrub (no-follow): postfix=" + std::string(postfix) +
                                  ", parent=" + dir.string() + ", err=",
                              errno);
    }
    const std::string socket_name = "ipc" + std::string(postfix);
    if (auto removed = remove_ipc_dir_entry(fd.get(), dir, socket_name); !removed) {
        return removed;
    }
    return remove_ipc_dir_entry(fd.get(), dir, socket_name + ".pid");
}

} // namespace libtarnwick::ipc::fs
