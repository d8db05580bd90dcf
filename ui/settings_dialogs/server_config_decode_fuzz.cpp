// Any text through the configuration string's reader: nothing crashes, and a text it accepts
// encodes to a string that reads back as the same record, as does the record's JSON.

#include "server_config.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto config = ui::ServerConfig::decode(text);
    if (!config) {
        return 0;
    }
    const auto again = ui::ServerConfig::decode(config->encode());
    if (!again || !(*again == *config)) {
        std::abort();
    }
    const auto fromJson = ui::ServerConfig::decode(config->toJsonText());
    if (!fromJson || !(*fromJson == *config)) {
        std::abort();
    }
    return 0;
}
