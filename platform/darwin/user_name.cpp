/*
 * Gives the effective user's login name, or "Unknown" when the lookup fails or the name is
 * unusable.
 */
#include "user_name.h"

#include "platform_services.h"
#include "utf8.h"

namespace platform::darwin {

std::string current_user_name()
{
    const auto services = qel_common::platform_services();
    auto name = services->login_name(services->effective_uid());
    if (!name) {
        return "Unknown";
    }
    // Trailing NULs go first, so a name made of nothing else counts as empty below.
    while (!name->empty() && name->back() == '\0') {
        name->pop_back();
    }
    if (name->empty() || !qel_common::utf8::is_valid(*name)) {
        return "Unknown";
    }
    return *name;
}

} // namespace platform::darwin
