#pragma once

// Copying the bundle out of the downloaded disk image into the staging directory.

#include "result.h"

#include <filesystem>
#include <string_view>

namespace libtarnwick::updater {

// Attaches the image at a private mount point from mktemp, copies "<app>.app" from it into the
// staging directory with ditto, and always detaches again. Failures carry the step's text with
// the tool's status in its debug form ("ExitStatus(unix_wait_status(256))").
qel_common::Result<void> mount_dmg_and_copy(const std::filesystem::path& image,
                                            const std::filesystem::path& staging_dir, std::string_view app_name);

// Detaches the image and removes the then empty mount point; reports nothing.
void detach_dmg(const std::filesystem::path& mount_point);

} // namespace libtarnwick::updater
