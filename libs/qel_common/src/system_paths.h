#pragma once

// The one place for absolute system paths. Each entry is the product's real path; at run time
// it resolves below a root prefix ("/" by default) that tests point at a temporary folder.
// An override replaces one entry outright (stand-in programs fixed at configure time, test recorders).

#include <filesystem>
#include <string_view>

namespace qel_common::system_paths {

// Append entries as modules need them.
enum class Entry
{
    Tmp,       // "/tmp": the IPC socket directories
    MachineId, // "/etc/machine-id": the Linux stand-in for the platform UUID
    Console,   // "/dev/console": its owner is the user at the screen
};

std::string_view real_path(Entry entry);
std::filesystem::path get(Entry entry);

// Any absolute path below the current root ("/var/root" → "<root>/var/root").
std::filesystem::path under_root(std::string_view absolute_path);

std::filesystem::path root();
void set_root(std::filesystem::path root);
void set_override(Entry entry, std::filesystem::path path);
void clear_override(Entry entry);

} // namespace qel_common::system_paths
