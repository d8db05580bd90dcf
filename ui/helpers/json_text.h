#pragma once

// Compact JSON objects written member by member in the order given, the way the core's input
// handling reads them: no spaces, texts escaped as JSON requires and UTF-8 kept as it is.

#include <cstdint>
#include <string>
#include <string_view>

namespace helpers {

class JsonObjectText
{
public:
    // Room for a mouse message with all its modifiers: one allocation per message.
    JsonObjectText() { m_out.reserve(96); }

    JsonObjectText& text(std::string_view key, std::string_view value);
    JsonObjectText& integer(std::string_view key, std::int64_t value);
    // A member whose value is JSON already.
    JsonObjectText& raw(std::string_view key, std::string_view json);
    std::string finish();

private:
    void key(std::string_view name);

    std::string m_out = "{";
};

// Appends the JSON string of `utf8`; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, std::string_view utf8);

} // namespace helpers
