// The version answer parser on any bytes: no crash, and what it accepts is one JSON value.

#include "version_response.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (libtarnwick::common::parse_version_response(bytes) && !nlohmann::json::accept(bytes)) {
        std::abort();
    }
    return 0;
}
