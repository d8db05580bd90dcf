// The flat-object scanner against the general parser: for any bytes it gives the same tree (of
// the same kinds: unsigned and signed 1 compare equal) or none, never a tree for refused text.

#include "event_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Json = nlohmann::ordered_json;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scanned = ui::parseFlatObject(text);
    if (!scanned) {
        return 0;
    }
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != scanned->size()) {
        std::abort();
    }
    auto expected = parsed.begin();
    for (auto it = scanned->begin(); it != scanned->end(); ++it, ++expected) {
        if (it.key() != expected.key() || it->type() != expected->type() || *it != *expected) {
            std::abort();
        }
    }
    return 0;
}
