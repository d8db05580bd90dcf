#include "debug_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qel_common {
namespace {

constexpr std::pair<char, std::string_view> kNamedEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\0', "\\0"},
};

} // namespace

std::string debug_quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const auto* named = std::find_if(std::begin(kNamedEscapes), std::end(kNamedEscapes),
                                         [ch](const auto& escape) { return escape.first == ch; });
        if (named != std::end(kNamedEscapes)) {
            out += named->second;
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u{%x}", c);
            out += escape;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace qel_common
