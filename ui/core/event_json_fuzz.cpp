// The flat-object scanner against the general parser: for any bytes it gives the same tree (of
// the same kinds: unsigned and signed 1 compare equal) or none, never a tree for refused text,
// into a fresh tree and into one an earlier input left alike.

#include "event_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

bool sameTree(const Json& scanned, const Json& parsed)
{
    if (!parsed.is_object() || parsed.size() != scanned.size()) {
        return false;
    }
    auto expected = parsed.begin();
    for (auto it = scanned.begin(); it != scanned.end(); ++it, ++expected) {
        if (it.key() != expected.key() || it->type() != expected->type() || *it != *expected) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Also into the tree the input before left, as a recycled event.
    static Json recycled;
    Json fresh;
    const bool scanned = ui::parseFlatObject(text, fresh);
    if (ui::parseFlatObject(text, recycled) != scanned) {
        std::abort();
    }
    if (!scanned) {
        return 0;
    }
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !sameTree(fresh, parsed) || !sameTree(recycled, parsed)) {
        std::abort();
    }
    return 0;
}
