/*
 * Gets the console owner's uid from the platform layer and turns it into text; an empty login name
 * counts as none and falls back to the uid.
 */
#include "user_names.h"

#include "console.h"
#include "platform_services.h"
#include "utf8.h"

namespace libtarnwick::platform::macos {

std::string console_user_from_ls(std::string_view flag)
{
    const auto uid = ::platform::darwin::console_owner_uid();
    if (!uid) {
        return "";
    }
    if (flag != "-n") {
        if (auto name = qel_common::platform_services()->login_name(*uid); name && !name->empty()) {
            return qel_common::utf8::to_lossy(*name);
        }
    }
    return std::to_string(*uid);
}

} // namespace libtarnwick::platform::macos
