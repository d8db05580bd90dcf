// The network file's reader on any TOML text: no crash, and an accepted record written by our
// emitter and read again is the same record.

#include "config2_toml.h"
#include "toml_round_trip_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace config = qel_common::config;
    config::check_toml_round_trip<config::Config2>(
        std::string_view(reinterpret_cast<const char*>(data), size),
        [](const toml::table& document, config::Config2& record) { return config::read_config2(document, record); },
        [](const config::Config2& record) { return config::write_config2(record); });
    return 0;
}
