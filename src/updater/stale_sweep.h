#pragma once

// Removal of the updater's own temporary directories that an interrupted cycle left in /tmp.

#include <chrono>
#include <filesystem>

namespace libtarnwick::updater {

inline constexpr std::chrono::seconds kStaleAge{1800};

// Removes each entry of `tmp` named ".tarnwickupdate-root-*" or ".tarnwickdownload-*" that is
// a directory of mode exactly 0700, owned by root and at least 1800 whole seconds old (by the
// process clock; a future time never qualifies). Links are never followed. A removal failure is
// logged as a warning; nothing is reported.
void sweep_stale_update_dirs(const std::filesystem::path& tmp);

} // namespace libtarnwick::updater
