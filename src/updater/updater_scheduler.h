#pragma once

// The updater thread's schedule: a start delay, the wait a rolled-back update asks for, then
// cycles of gates, version check, download and installation, each followed by the wait its
// outcome chose. No failure ends the loop.

#include "download_release_image.h"
#include "result.h"
#include "sleeper.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace libtarnwick::updater {

inline constexpr std::chrono::seconds kStartDelay{30};
inline constexpr std::chrono::seconds kRetryInterval{1800};
inline constexpr std::chrono::seconds kSessionDeferral{600};
inline constexpr std::chrono::seconds kCheckInterval{86400};
// The only application name that installs the stock product's releases.
inline constexpr std::string_view kStockProductName = "Tarnwick";

// The steps past the gates, replaceable so schedule tests run without network or tools.
struct UpdateSteps
{
    // The version check, leaving a newer release's URL in `software_update_url`.
    std::function<qel_common::Result<void>()> check_version;
    std::function<qel_common::Result<DownloadedImage>(const std::string& download_url)> download;
    std::function<qel_common::Result<void>(const std::filesystem::path& image, const std::string& version,
                                           Sleeper& sleeper)>
        install;
};

// The real steps: check_software_version_blocking, download_release_image, silent_root_update.
UpdateSteps system_update_steps();

// One cycle; returns the wait before the next.
std::chrono::seconds run_update_cycle(const UpdateSteps& steps, Sleeper& sleeper);

// Thread start and the cycles; returns only when `sleeper` ends the schedule (tests).
void run_updater(const UpdateSteps& steps, Sleeper& sleeper);

// The updater thread's body: the real steps and waits; never returns.
void updater_scheduler();

} // namespace libtarnwick::updater
