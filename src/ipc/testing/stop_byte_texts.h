#pragma once

// Texts with a stop byte (quote, reverse solidus, control character) at every place of the
// eight-byte words the writer and the scanner test at once, beside their JSON escapes. The other
// bytes are neighbours of the stop bytes, DEL and UTF-8 of two to four bytes, which stay as they are.

#include <string>
#include <vector>

namespace libtarnwick::ipc::testing {

struct StopByteText
{
    std::string text;
    // The JSON string the writer makes of it, quotes included.
    std::string json;
};

inline std::vector<StopByteText> stop_byte_texts()
{
    struct Stop
    {
        char byte;
        const char* escape;
    };
    const Stop stops[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\0', "\\u0000"}, {'\n', "\\n"}, {'\x1f', "\\u001f"}};
    const std::string plain = "!#[] \x7f\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z~";
    std::vector<StopByteText> out;
    for (std::size_t length = 0; length <= plain.size(); ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
            const std::string before = plain.substr(0, at);
            const std::string after = plain.substr(at, length - at);
            for (const auto& stop : stops) {
                out.push_back({before + stop.byte + after, '"' + before + stop.escape + after + '"'});
                // A second stop byte right after the first and one at the end.
                out.push_back(
                    {before + stop.byte + '"' + after + '\\', '"' + before + stop.escape + "\\\"" + after + "\\\\\""});
            }
        }
        out.push_back({plain.substr(0, length), '"' + plain.substr(0, length) + '"'});
    }
    return out;
}

} // namespace libtarnwick::ipc::testing
