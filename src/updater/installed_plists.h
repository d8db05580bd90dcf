#pragma once

#include "result.h"

#include <filesystem>

namespace libtarnwick::updater {

// The installed launchd property list must be a regular file (a link is refused); it is copied
// to `backup` with its content and permission bits. Failures: "[root-update] required installed
// plist is missing: " + installed, "[root-update] plist is not a regular file: " + installed, or
// the system's error.
qel_common::Result<void> check_installed_plists(const std::filesystem::path& installed,
                                                const std::filesystem::path& backup);

} // namespace libtarnwick::updater
