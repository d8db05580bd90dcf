// The local UI file's reader on any TOML text: no crash, and an accepted record written by our
// emitter and read again is the same record.

#include "toml_round_trip_fuzz.h"
#include "ui_local_config.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace config = qel_common::config;
    config::check_toml_round_trip<config::UiLocalConfig>(std::string_view(reinterpret_cast<const char*>(data), size),
                                                         config::read_ui_local_config, config::write_ui_local_config);
    return 0;
}
