#pragma once

// Where the store keeps its settings, and the other places named after the application: the
// log directory and the local IPC socket directories.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::config {

// HOME when set and not empty, else the account home of the real uid; nothing when unknown.
std::optional<std::string> home_dir();

// The settings directory joined with `name`; the empty path when the home is unknown. The
// first call with a known home moves the settings of the old organisation prefix once.
std::filesystem::path config_dir(std::string_view name);
// The settings file of the record with this suffix ("", "2", "_local").
std::filesystem::path config_file_path(std::string_view suffix);
std::filesystem::path log_dir();
// "_service" and the "_uinput_…" channels: one shared root-owned directory, peers authenticated.
bool is_protected_postfix(std::string_view postfix);
std::string ipc_dir(std::uint32_t uid, std::string_view postfix);
// The process's own socket of a channel; "" when the path is not valid UTF-8.
std::string ipc_socket_path(std::string_view postfix);

} // namespace qel_common::config
