#pragma once

// The one place for absolute system paths. Each entry is the product's real path; at run time
// it resolves below a root prefix ("/" by default) that tests point at a temporary folder.
// An override replaces one entry outright (test recorders); a stand-in program fixed at configure
// time replaces the real path when no override is set.

#include <filesystem>
#include <string_view>

namespace qel_common::system_paths {

// Append entries as modules need them.
enum class Entry
{
    Tmp,                 // "/tmp": the IPC socket directories
    MachineId,           // "/etc/machine-id": the Linux stand-in for the platform UUID
    Console,             // "/dev/console": its owner is the user at the screen
    Route,               // "/sbin/route"; the Linux build names its stand-in program instead
    Networksetup,        // "/usr/sbin/networksetup"; the Linux build names its stand-in program instead
    Cpuinfo,             // "/proc/cpuinfo": the Linux stand-in for the processor system controls
    LaunchDaemons,       // "/Library/LaunchDaemons": the root daemon's job
    LaunchAgents,        // "/Library/LaunchAgents": the per-user agent's job
    Applications,        // "/Applications": the installed application bundle
    VarLog,              // "/var/log": the daemon job's standard output and error
    CaBundle,            // "/etc/ssl/certs/ca-certificates.crt": the platform's trusted roots (the keychain on a Mac)
    UpdateLock,          // "/var/run/tarnwick-update.lock": serialises root update cycles across processes
    UpdateFailureMarker, // "/var/root/.tarnwickupdate_failed": touched by a rolled-back update
    VarRoot,             // "/var/root": root's home
    Open,                // "/usr/bin/open"; the Linux build names its stand-in program instead
};

std::string_view real_path(Entry entry);
std::filesystem::path get(Entry entry);

// Any absolute path below the current root ("/var/root" → "<root>/var/root").
std::filesystem::path under_root(std::string_view absolute_path);

std::filesystem::path root();
void set_root(std::filesystem::path root);
// The root that VARNO_SYSTEM_ROOT names (an absolute path), "/" when it is unset or empty. Only
// ./run and tests set it; launchd starts the daemon with no environment of ours.
void set_root_from_environment();
void set_override(Entry entry, std::filesystem::path path);
void clear_override(Entry entry);

} // namespace qel_common::system_paths
