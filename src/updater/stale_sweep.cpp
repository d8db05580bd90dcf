/*
 * Walks one directory level and removes leftover updater directories. Each entry passes a name
 * filter, then a check of its type, mode, owner and age, and only then is deleted with its
 * contents. Entries that fail a check are skipped silently, and a failed removal does not stop the
 * walk.
 */
#include "stale_sweep.h"

#include "clock.h"
#include "log.h"
#include "system_error.h"
#include "update_paths.h"
#include "utf8.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace libtarnwick::updater {
namespace {

struct DirClose
{
    void operator()(DIR* dir) const { closedir(dir); }
};

bool old_enough(const struct stat& st)
{
    const auto modified =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    const auto now = qel_common::clock()->system_now();
    // Tested apart from the age, so a clock that was set back keeps the directory.
    if (modified > now) {
        return false;
    }
    // Rounds down to whole seconds: 1799.9 s counts as 1799 and is too young.
    return std::chrono::floor<std::chrono::seconds>(now - modified) >= kStaleAge;
}

} // namespace

void sweep_stale_update_dirs(const std::filesystem::path& tmp)
{
    std::unique_ptr<DIR, DirClose> dir(opendir(tmp.c_str()));
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kStagingDirPrefix) && !name.starts_with(kDownloadDirPrefix)) {
            continue;
        }
        const auto path = tmp / std::string(name);
        struct stat st
        {};
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        // The whole mode is compared, file type and special bits included, so 01700 is refused. A
        // symbolic link fails too, because lstat reports the link's own type.
        if (st.st_mode != (S_IFDIR | 0700) || st.st_uid != 0 || !old_enough(st)) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove_all(path, error);
        if (error) {
            qel_common::log::warn("libtarnwick::updater", "[root-update] Failed to remove stale temp dir " +
                                                              qel_common::utf8::to_lossy(path.string()) + ": " +
                                                              qel_common::error_from_code(error).text);
        }
    }
}

} // namespace libtarnwick::updater
