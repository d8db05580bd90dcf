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

std::string current_user_name()
{
    const auto services = qel_common::platform_services();
    auto name = services->login_name(services->effective_uid());
    if (!name) {
        return "Unknown";
    }
    while (!name->empty() && name->back() == '\0') {
        name->pop_back();
    }
    if (name->empty() || !qel_common::utf8::is_valid(*name)) {
        return "Unknown";
    }
    return *name;
}

} // namespace libtarnwick::platform::macos
