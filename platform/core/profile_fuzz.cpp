// A profile file is outside input: reading any text must either refuse it with a reason or give
// answers that fit their functions' result types.

#include "profile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const auto profile = standin_core::parseProfile(text, &standin_core::demoProfile(), errors);
    if (!errors.empty()) {
        return 0;
    }
    for (const auto& [symbol, value] : profile.answers) {
        if (standin_core::functionBySymbol(symbol) == nullptr) {
            __builtin_trap();
        }
    }
    for (const auto& [scope, values] : profile.scopes) {
        if (scope.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
