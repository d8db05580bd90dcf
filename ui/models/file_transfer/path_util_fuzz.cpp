// Two arbitrary texts (split at the first NUL) through every path rule of both computers; a
// normalised POSIX path splits and joins back to itself.

#include "path_util.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using ui::ft::PathUtil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const auto a = input.substr(0, cut);
    const auto b = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    for (bool windows : {false, true}) {
        (void)PathUtil::join(a, b, windows);
        (void)PathUtil::split(a, windows);
        (void)PathUtil::dirname(a, windows);
        (void)PathUtil::relative(a, b, windows);
        (void)PathUtil::validName(a, windows);
        (void)PathUtil::getOtherSidePath(b, a, windows, b, !windows);
    }
    // A normalised path is what joining it onto nothing gives.
    if (PathUtil::join("", a, false) == a) {
        const auto parts = PathUtil::split(a, false);
        std::string joined = parts.empty() ? "." : parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i) {
            joined = PathUtil::join(joined, parts[i], false);
        }
        if (joined != a) {
            std::abort();
        }
    }
    return 0;
}
