// The cmdline and status parsers on any bytes: no crash, and ASCII arguments join back to the input.

#include "process_table.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::darwin::parse_status_effective_uid(bytes);
    const auto args = platform::darwin::parse_cmdline(bytes);
    // Lossy decoding only changes non-ASCII bytes, so ASCII input must survive exactly.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string joined;
        for (const auto& arg : args) {
            joined += arg;
            joined += '\0';
        }
        if (!bytes.empty() && bytes.back() != '\0') {
            joined.pop_back();
        }
        if (joined != bytes) {
            std::abort();
        }
    }
    return 0;
}
