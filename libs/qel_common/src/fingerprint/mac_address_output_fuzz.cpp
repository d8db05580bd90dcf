// Both program-output parsers on any bytes: no crash, a found name is a word of the input and a
// found address has the 17-character form.

#include "mac_address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto name = qel_common::fingerprint::route_interface(bytes)) {
        if (bytes.find(*name) == std::string_view::npos || name->find_first_of(" \t\n") != std::string::npos) {
            std::abort();
        }
    }
    if (const auto mac = qel_common::fingerprint::networksetup_mac(bytes)) {
        if (mac->size() != 17 || (*mac)[2] != ':' || (*mac)[14] != ':' || bytes.find(*mac) == std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
