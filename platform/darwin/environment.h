#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::darwin {

class Environment
{
public:
    // The variable's value, or nothing when it is unset.
    static std::optional<std::string> get(std::string_view name);
};

} // namespace platform::darwin
