#pragma once

#include <string>
#include <string_view>

namespace libtarnwick::platform::macos {

// The owner of the console device, by stat of its path (never by running `ls`): with "-n" the
// uid in decimal; with another flag the login name, or the uid when the account has none;
// "" when the console cannot be read.
std::string console_user_from_ls(std::string_view flag);

// The login name of the process's effective user; "Unknown" when the account database has no
// entry, an empty name or one that is not UTF-8. Trailing NULs are cut.
std::string current_user_name();

} // namespace libtarnwick::platform::macos
