// The cpuinfo parser on any bytes: no crash, and never more processors than "processor" keys.

#include "system_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto facts = platform::darwin::parse_cpuinfo(bytes);
    std::size_t keys = 0;
    for (auto at = bytes.find("processor"); at != std::string_view::npos; at = bytes.find("processor", at + 1)) {
        ++keys;
    }
    if (facts.cpus.size() > keys || facts.physical_cores > facts.cpus.size()) {
        std::abort();
    }
    return 0;
}
