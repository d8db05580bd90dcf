#include "resolution_input.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void requireSane(const std::optional<ui::ResolutionSize>& size)
{
    if (size && (size->width < 1 || size->width > 9999 || size->height < 1 || size->height > 9999)) {
        std::abort();
    }
}

} // namespace

// The "WxH" value, the two custom fields (the input split at its first newline) and the main
// display's JSON never crash, and whatever they accept is 1..9999 on both sides.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    requireSane(ui::parseResolutionValue(text));
    const auto newline = text.find('\n');
    const std::string_view all(text);
    requireSane(ui::parseResolutionFields(all.substr(0, newline),
                                          newline == std::string::npos ? std::string_view() : all.substr(newline + 1)));
    const auto display = ui::parseMainDisplay(text);
    requireSane(display.size);
    if (display.error && display.size) {
        std::abort();
    }
    return 0;
}
