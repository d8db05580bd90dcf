#pragma once

// The installation step of a root update: the bundle is staged out of the downloaded image into
// a private directory, checked (files, signature, version, the installed launchd property
// lists), and the bundle-swap script is written and started detached; the script does the swap.
// Runs on the updater thread with the update lock held. Log target "libtarnwick::platform::macos".

#include "result.h"
#include "sleeper.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace libtarnwick::updater {

inline constexpr std::string_view kStagingLogTarget = "libtarnwick::platform::macos";
inline constexpr std::string_view kUpdateScriptName = "tarnwick_update.sh";

// The search path the bundle-swap script gets: the production PATH, and below a test's system
// root the same folders under the root first.
std::string update_script_tool_path(const std::filesystem::path& system_root);

// Success means the bundle-swap script has been started; its outcome is not awaited. The 3 s
// pause before the last session checks goes through `sleeper`. Failures carry the failing
// step's text; the staging directory is removed where a check of its content failed and
// otherwise left to the stale-directory sweep.
qel_common::Result<void> silent_root_update(const std::filesystem::path& image_path, std::string_view expected_version,
                                            Sleeper& sleeper);

} // namespace libtarnwick::updater
