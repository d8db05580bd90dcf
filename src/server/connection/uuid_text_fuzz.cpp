// parse_uuid_text on any text: only the 36-character form parses, and what parses writes back
// as the same text in lower case.

#include "uuid_text.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::server::connection;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto uuid = parse_uuid_text(text);
    if (!uuid) {
        return 0;
    }
    std::string lower = text;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text.size() != 36 || uuid_text(*uuid) != lower) {
        std::abort();
    }
    return 0;
}
