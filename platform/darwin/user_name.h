#pragma once

#include <string>

namespace platform::darwin {

// The login name of the process's effective user; "Unknown" when the account database has no
// entry, an empty name or one that is not UTF-8. Trailing NULs are cut.
std::string current_user_name();

} // namespace platform::darwin
