#include "windows_sessions.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The picker reads any sessions text without crashing or throwing: an entry per object of a
// JSON array, none for anything else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = ui::readWindowsSessions(text);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_array() && !entries.empty()) {
        std::abort();
    }
    if (json.is_array() && entries.size() > json.size()) {
        std::abort();
    }
    return 0;
}
