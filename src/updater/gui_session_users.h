#pragma once

// The users with a graphical session: those `who` lists whose "gui/UID" launchd domain exists,
// plus the console's owner. Root (0) stands for the login window and for nobody logged in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::updater {

// Ascending, no duplicates, never empty. Blocks while who, id and launchctl run.
std::vector<std::uint32_t> gui_session_users();

// The first white-space-separated word of each line of `who` output (a line ends at "\n", a
// "\r" before it is dropped); lines without one are skipped.
std::vector<std::string> who_user_names(std::string_view who_output);

// A uid as `id -u` prints it: decimal, an optional leading "+", surrounding white space.
std::optional<std::uint32_t> parse_uid(std::string_view text);

} // namespace libtarnwick::updater
