// Coordinates come from other windows: for any text fromJson answers a record or none, and an
// accepted record written out again reads back to the same text.

#include "remote_window_coords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    const auto record = ui::RemoteWindowCoords::fromJson(json);
    if (!record) {
        return 0;
    }
    const std::string written = record->toJson().dump();
    const auto again = ui::RemoteWindowCoords::fromJson(nlohmann::ordered_json::parse(written, nullptr, false));
    if (!again || again->toJson().dump() != written) {
        std::abort();
    }
    return 0;
}
