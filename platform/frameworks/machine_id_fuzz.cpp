// Any bytes as the machine-id file: an error, or a well-formed upper-case UUID.

#include "platform_uuid.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Rejected input is a normal outcome; only an accepted result of the wrong shape aborts, which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto uuid = platform::frameworks::PlatformUuid::from_machine_id(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!uuid) {
        return 0;
    }
    if (uuid->size() != 36) {
        std::abort();
    }
    for (std::size_t i = 0; i < uuid->size(); ++i) {
        const char c = (*uuid)[i];
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at these output positions, 36
        // characters in all.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            std::abort();
        }
    }
    return 0;
}
