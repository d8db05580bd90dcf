#pragma once

#include <span>
#include <string_view>

namespace bridge {

// What every call carries: the native name without "wire_" and the argument names in native order.
struct CallDescriptor
{
    std::string_view nativeName;
    std::span<const std::string_view> argumentNames;
};

} // namespace bridge
