// The hand-over text comes from another window: for any bytes fromString answers a record or
// none, and an accepted record written out again reads back equal.

#include "cached_peer_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = ui::CachedPeerData::fromString(text);
    if (!record) {
        return 0;
    }
    const std::string written = record->toString();
    const auto again = ui::CachedPeerData::fromString(written);
    if (!again || !(*again == *record) || again->toString() != written) {
        std::abort();
    }
    return 0;
}
