// The trusted-device reader on any bytes: no crash, and an accepted list written and read again
// is the same list.

#include "trusted_device_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto devices = qel_common::config::read_trusted_devices_json(bytes);
    if (devices) {
        if (qel_common::config::read_trusted_devices_json(qel_common::config::write_trusted_devices_json(*devices)) !=
            devices) {
            std::abort();
        }
    }
    return 0;
}
