/*
 * Delays the next update cycle after a failure, counting from a marker file's modification time.
 * wait_out_failure_marker looks for the file, gets the remaining time from failure_marker_wait,
 * sleeps and then removes the marker. The removal comes last, so a sleep that is cut short leaves
 * the marker and its time for the next start.
 */
#include "failure_marker.h"

#include "clock.h"
#include "log.h"
#include "system_error.h"
#include "updater_scheduler.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

constexpr std::string_view kTarget = "libtarnwick::updater";

} // namespace

std::chrono::nanoseconds failure_marker_wait(const std::filesystem::path& marker)
{
    struct stat st
    {};
    if (::stat(marker.c_str(), &st) != 0) {
        return kRetryInterval;
    }
    const auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const auto now = qel_common::clock()->system_now();
    // A marker dated ahead of the clock gets one full interval, so the wait cannot grow beyond
    // that.
    if (modified > now) {
        return kRetryInterval;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - modified);
    // With 1800 s and a marker 600 s old, 1200 s are left.
    return elapsed >= kRetryInterval ? std::chrono::nanoseconds{0} : kRetryInterval - elapsed;
}

bool wait_out_failure_marker(const std::filesystem::path& marker, Sleeper& sleeper)
{
    struct stat st
    {};
    if (::stat(marker.c_str(), &st) != 0) {
        return true;
    }
    if (const auto wait = failure_marker_wait(marker); wait > std::chrono::nanoseconds{0}) {
        qel_common::log::info(kTarget, "[root-update] Previous update failed; retrying in " +
                                           std::to_string(std::chrono::floor<std::chrono::seconds>(wait).count()) +
                                           " seconds.");
        if (!sleeper.sleep(wait)) {
            return false;
        }
    }
    // ENOENT means the marker is already gone, which is the goal; other errors are logged and the
    // cycle still runs.
    if (::unlink(marker.c_str()) == 0) {
        qel_common::log::info(kTarget, "[root-update] Previous update retry interval elapsed.");
    } else if (errno != ENOENT) {
        qel_common::log::warn(kTarget,
                              "[root-update] Failed to clear failure marker: " + qel_common::last_errno_error().text);
    }
    return true;
}

} // namespace libtarnwick::updater
