#include "environment.h"

#include <cstdlib>

namespace platform::darwin {

std::optional<std::string> Environment::get(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace platform::darwin
