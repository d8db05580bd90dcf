// Any bytes as a VARNO_LOG text: never a crash, and an accepted one reads back unchanged
// from its canonical text.

#include "log_filter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view spec(reinterpret_cast<const char*>(data), size);
    const auto filter = qel_common::parse_log_spec(spec);
    if (!filter) {
        return 0;
    }
    const auto again = qel_common::parse_log_spec(qel_common::format_log_spec(*filter));
    if (!again || *again != *filter) {
        std::abort();
    }
    return 0;
}
