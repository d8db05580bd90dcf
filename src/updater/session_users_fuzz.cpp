// The parsing of who and id output on any bytes: user names are non-empty words without white
// space or line breaks, and a parsed uid prints back to the digits it came from.

#include "gui_session_users.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& name : who_user_names(text)) {
        if (name.empty() || name.find_first_of(" \t\n\r\v\f") != std::string::npos) {
            std::abort();
        }
    }
    if (const auto uid = parse_uid(text)) {
        std::string digits = std::to_string(*uid);
        if (text.find(digits) == std::string_view::npos && *uid != 0) {
            std::abort();
        }
    }
    return 0;
}
