// version_to_number on any text: no undefined behaviour (UBSan), the same value every time, and
// a suffix after the first "-" changes the value by what it reads as.

#include "version_number.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using libtarnwick::common::version_to_number;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = version_to_number(text);
    if (version_to_number(std::string(text)) != value) {
        std::abort();
    }
    if (text.find('-') == std::string_view::npos) {
        // "-" + a number adds exactly that number (wrapping).
        const auto with_suffix = version_to_number(std::string(text) + "-1");
        if (static_cast<std::uint64_t>(with_suffix) != static_cast<std::uint64_t>(value) + 1) {
            std::abort();
        }
    }
    return 0;
}
