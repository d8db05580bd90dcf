#pragma once

// What the staging steps take from their tools' output: the directory mktemp made and the
// version PlistBuddy printed, with the texts of their failures.

#include "result.h"
#include "tool_runner.h"

#include <string>

namespace libtarnwick::updater {

// The staging directory from `mktemp -d` (its exit status is not consulted): "[root-update]
// mktemp output error: " + the decoding error, or "[root-update] Failed to create temp
// directory" when the trimmed output is empty.
qel_common::Result<std::string> staging_dir_from_mktemp(const ToolOutput& output);

// The mount point from `mktemp -d`: "Failed to create a private DMG mount directory" for a
// failed run or an empty trimmed output, "Invalid DMG mount directory: " + the decoding error.
qel_common::Result<std::string> mount_dir_from_mktemp(const ToolOutput& output);

// The trimmed version from `PlistBuddy -c "Print :CFBundleShortVersionString"`.
qel_common::Result<std::string> staged_version_from_output(const ToolOutput& output);

} // namespace libtarnwick::updater
