// Any input either fails or parses to a URL whose serialisation parses back to the same text.

#include "url.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto first = qel_common::url::parse(input);
    if (!first) {
        return 0;
    }
    const auto text = first->serialize();
    const auto second = qel_common::url::parse(text);
    if (!second || second->serialize() != text) {
        std::abort();
    }
    return 0;
}
