#pragma once

// Where the root updater's files live, resolved below the system root (the real "/" in
// production, a temporary folder in tests).

#include <filesystem>
#include <string_view>

namespace libtarnwick::updater {

struct PathLayout
{
    std::filesystem::path update_lock;    // /var/run/tarnwick-update.lock
    std::filesystem::path failure_marker; // /var/root/.tarnwickupdate_failed
    std::filesystem::path tmp;            // /tmp
    std::filesystem::path applications;   // /Applications
    std::filesystem::path launch_daemons; // /Library/LaunchDaemons
    std::filesystem::path launch_agents;  // /Library/LaunchAgents
    std::filesystem::path var_root;       // /var/root
    std::filesystem::path console;        // /dev/console
};

// Read afresh each call, so a test's system root applies.
PathLayout path_layout();

// Name prefixes of the updater's private directories in /tmp.
inline constexpr std::string_view kDownloadDirPrefix = ".tarnwickdownload-";
inline constexpr std::string_view kStagingDirPrefix = ".tarnwickupdate-root-";
inline constexpr std::string_view kMountDirPrefix = ".tarnwickmount-";

// The mktemp template for a prefix: the layout's tmp + "/" + prefix + "XXXXXX".
std::string mktemp_template(const PathLayout& layout, std::string_view prefix);

} // namespace libtarnwick::updater
