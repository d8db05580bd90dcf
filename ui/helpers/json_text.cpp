#include "json_text.h"

#include "decoders.h"

namespace helpers {

void appendJsonString(std::string& out, std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string text = bridge::repairUtf8(utf8);
    out.push_back('"');
    for (const char c : text) {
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
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
                out.push_back(kHex[static_cast<unsigned char>(c) & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void JsonObjectText::key(std::string_view name)
{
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

JsonObjectText& JsonObjectText::raw(std::string_view name, std::string_view json)
{
    key(name);
    m_out += json;
    return *this;
}

std::string JsonObjectText::finish()
{
    m_out.push_back('}');
    return std::move(m_out);
}

} // namespace helpers
