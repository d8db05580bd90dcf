#include "settings_temporaries.h"

#include "clock.h"
#include "log.h"
#include "process_state.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <mutex>
#include <set>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";

struct SweptFolders
{
    std::mutex mutex;
    std::set<std::filesystem::path> folders;
};

SweptFolders& swept_folders()
{
    static SweptFolders instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock(swept_folders().mutex);
    swept_folders().folders.clear();
});

bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A positive number as std::to_string writes it: no sign, no leading zero.
std::optional<long long> canonical_number(std::string_view text)
{
    if (!all_digits(text) || text.front() == '0') {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Whether `name` in the open folder is a leftover to remove: checked on the entry itself, never
// on what a link points to.
bool is_dead_process_temporary(int folder, const char* name)
{
    const auto pid = settings_temporary_pid(name);
    if (!pid) {
        return false;
    }
    struct stat status
    {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid()) {
        return false;
    }
    // EPERM means the process lives under another uid: its store may still be in flight.
    return ::kill(*pid, 0) != 0 && errno == ESRCH;
}

void remove_leftover_temporaries(const std::filesystem::path& folder)
{
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        // A missing or unreadable folder holds nothing to remove; the load reports the rest.
        return;
    }
    // The listing gets a descriptor of its own; removals go through the one that stays open.
    const int listing_fd = ::dup(folder_fd);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0) {
            ::close(listing_fd);
        }
        ::close(folder_fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_dead_process_temporary(folder_fd, entry->d_name)) {
            continue;
        }
        const auto path = (folder / entry->d_name).string();
        if (::unlinkat(folder_fd, entry->d_name, 0) == 0) {
            log::info(kTarget, "Removed leftover temporary file '" + path + "'");
        } else {
            log::warn(kTarget, "Failed to remove leftover temporary file '" + path + "': " + std::strerror(errno));
        }
    }
    ::closedir(listing);
    ::close(folder_fd);
}

} // namespace

std::string settings_temporary_name(std::int64_t& last_stamp, int attempt)
{
    using namespace std::chrono;
    const auto nanos = duration_cast<nanoseconds>(clock()->system_now().time_since_epoch()).count();
    std::int64_t stamp = nanos >= 0 ? nanos : attempt;
    if (attempt > 1 && stamp <= last_stamp) {
        stamp = last_stamp + 1;
    }
    last_stamp = stamp;
    return std::to_string(getpid()) + "_" + std::to_string(gettid()) + "_" + std::to_string(stamp);
}

std::optional<pid_t> settings_temporary_pid(std::string_view name)
{
    const auto first = name.find('_');
    const auto second = first == std::string_view::npos ? first : name.find('_', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto pid = canonical_number(name.substr(0, first));
    const auto tid = canonical_number(name.substr(first + 1, second - first - 1));
    if (!pid || !tid || *pid > std::numeric_limits<pid_t>::max() || !all_digits(name.substr(second + 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

void remove_leftover_temporaries_once(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        return;
    }
    {
        std::lock_guard lock(swept_folders().mutex);
        if (!swept_folders().folders.insert(folder).second) {
            return;
        }
    }
    remove_leftover_temporaries(folder);
}

} // namespace qel_common::config
