#pragma once

// The files that guard an IPC endpoint: the channel directory, the stale socket and the pid file.
// Every check and change goes through one no-follow directory descriptor, so a link planted in
// place of the directory or of an entry between two steps is never followed.

#include "result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace libtarnwick::ipc::fs {

using qel_common::Result;

// Creates the channel directory when missing, checks that it is a directory owned by the
// effective uid and forces its mode (0711 protected, 0700 per-user). As root on a protected
// channel a foreign owner is first changed to root. The answer is true when the owner or the
// mode was changed: the caller must then scrub the directory before trusting anything in it.
Result<bool> ensure_ipc_parent_dir(const std::filesystem::path& dir, std::string_view postfix, bool protected_channel);

// The pid in a pid file's text: at most the first 64 bytes, white space trimmed, an optional
// "+" and decimal digits. 0 and anything else are no pid.
std::optional<std::uint64_t> parse_ipc_pid(std::string_view bytes);
// Reads the pid file without following a link; any failure is no pid.
std::optional<std::uint64_t> read_ipc_pid_file(const std::filesystem::path& file);
// Writes the own pid; the file must be a regular file of the effective uid, and ends mode 0600.
Result<void> write_ipc_pid_file(const std::filesystem::path& file, std::uint64_t pid);

// Removes one entry of an open directory by name without following links; a missing entry is
// success, and a directory is removed only when it is empty. `parent` is for messages only.
Result<void> remove_ipc_dir_entry(int dir_fd, const std::filesystem::path& parent, std::string_view name);

// Removes a socket file left by a server that no longer answers. A failure is logged at Debug
// and the start goes on.
void remove_stale_ipc_socket(const std::filesystem::path& socket_path, std::string_view postfix);

// After a repair: removes "ipc" + postfix and its ".pid" beside it.
Result<void> scrub_ipc_dir(const std::filesystem::path& dir, std::string_view postfix);

} // namespace libtarnwick::ipc::fs
