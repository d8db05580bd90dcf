#pragma once

#include <string>
#include <string_view>

namespace libtarnwick::platform::macos {

// The owner of the console device, by stat of its path (never by running `ls`): with "-n" the
// uid in decimal; with another flag the login name, or the uid when the account has none;
// "" when the console cannot be read.
std::string console_user_from_ls(std::string_view flag);

} // namespace libtarnwick::platform::macos
