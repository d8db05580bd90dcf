/*
 * Builds compact JSON text by appending to one string. JsonObjectText starts from an opening
 * brace, each member call adds its comma, name and value, and finish closes the brace and hands
 * the text over. Names and texts go through appendJsonString, which repairs bytes that are not
 * UTF-8 before escaping.
 */
#include "json_text.h"

#include "decoders.h"

#include <algorithm>

namespace helpers {

namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass for a control character.
bool needsEscape(char c)
{
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

void appendEscaped(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    // The runs between escapes are appended whole.
    std::size_t run = 0;
    // For a"b the quote at index 1 appends the run a, moves run to 2 and adds its escape; the b
    // goes out after the loop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!needsEscape(c)) {
            continue;
        }
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
            out.push_back(kHex[static_cast<unsigned char>(c) & 0x0F]);
        }
    }
    out.append(text.substr(run));
}

} // namespace

void appendJsonString(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    // ASCII, every key and nearly every value, needs no repair and so no copy.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        appendEscaped(out, utf8);
    } else {
        appendEscaped(out, bridge::repairUtf8(utf8));
    }
    out.push_back('"');
}

void JsonObjectText::key(std::string_view name)
{
    // Before the first member the text is the opening brace alone, so only that member gets no
    // comma.
    if (m_out.size() > 1) {
        m_out.push_back(',');
    }
    appendJsonString(m_out, name);
    m_out.push_back(':');
}

JsonObjectText& JsonObjectText::text(std::string_view name, std::string_view value)
{
    key(name);
    appendJsonString(m_out, value);
    return *this;
}

JsonObjectText& JsonObjectText::integer(std::string_view name, std::int64_t value)
{
    key(name);
    m_out += std::to_string(value);
    return *this;
}

// The value goes in unchecked and unescaped, so the caller must pass one complete JSON value.
JsonObjectText& JsonObjectText::raw(std::string_view name, std::string_view json)
{
    key(name);
    m_out += json;
    return *this;
}

// Moves the text out, so an object is finished once and takes no members afterwards.
std::string JsonObjectText::finish()
{
    m_out.push_back('}');
    return std::move(m_out);
}

} // namespace helpers
