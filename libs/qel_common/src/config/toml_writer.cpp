/*
 * Turns a tree of TOML values into text by appending to one string. The root goes to append_table,
 * which writes a table's plain entries and then calls itself for each sub-table with a longer
 * header. Values pass through append_value, which picks a writer by the type held and recurses
 * through arrays and inline tables. Keys that need quotes take the same path as texts: UTF-8 is
 * mended first, then a literal string is tried, and an escaped basic string is the fallback.
 */
#include "toml_writer.h"

#include "utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qel_common::config {
namespace {

// TOML takes only these ASCII characters in an unquoted key. An empty key is refused too, so
// append_key writes it as a pair of quotes.
bool is_bare_key(const std::string& key)
{
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// A literal string has no escapes, so a single quote cannot appear in it, and tab is the one
// control character allowed. Bytes from 0x80 up pass as parts of UTF-8 characters.
bool literal_allows(unsigned char c)
{
    return c != '\'' && (!is_control(c) || c == '\t');
}

// True when a literal string can hold the text. Eight bytes at a time: a sealed trusted-device
// list runs to more than a megabyte. A word with a byte below 0x20, a quote or DEL is looked at
// byte by byte (the word test may also flag its neighbours).
bool fits_literal(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // Non-zero exactly when some byte of w is zero. XOR with a repeated byte turns each match into
    // zero, as 0x27 ^ 0x27 = 0, so the same test finds quotes and DEL.
    const auto has_zero_byte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        // memcpy can read a word from any offset, whatever the alignment of the text.
        std::memcpy(&w, text.data() + i, sizeof w);
        // In each byte the subtraction sets the high bit for values below 0x20: 0x1F becomes 0xFF,
        // while 0x20 becomes 0. The mask ~w leaves out bytes from 0x80 up, whose high bit says
        // nothing here.
        const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
        if (below_space | has_zero_byte(w ^ (kOnes * '\'')) | has_zero_byte(w ^ (kOnes * 0x7F))) {
            for (std::size_t j = i; j < i + 8; ++j) {
                if (!literal_allows(static_cast<unsigned char>(text[j]))) {
                    return false;
                }
            }
        }
    }
    // Up to seven bytes are left when the length is not a multiple of eight.
    for (; i < text.size(); ++i) {
        if (!literal_allows(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

void append_basic_string(std::string& out, const std::string& text)
{
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (is_control(c)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void append_string(std::string& out, const std::string& raw)
{
    // Copied only when it must be mended: a trusted-device list runs to a megabyte.
    std::string mended;
    if (!utf8::is_valid(raw)) {
        mended = utf8::to_lossy(raw);
    }
    // Invalid text is never empty and mending puts U+FFFD in it, so an empty `mended` means that
    // `raw` was valid.
    const std::string& text = mended.empty() ? raw : mended;
    if (fits_literal(text)) {
        out += '\'';
        out += text;
        out += '\'';
    } else {
        append_basic_string(out, text);
    }
}

void append_key(std::string& out, const std::string& key)
{
    if (is_bare_key(key)) {
        out += key;
    } else {
        append_string(out, key);
    }
}

void append_indent(std::string& out, int depth)
{
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

// Declared ahead because the array and inline table writers call it for their elements.
void append_value(std::string& out, const TomlValue& value, int depth);

void append_array(std::string& out, const TomlArray& array, int depth)
{
    if (array.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (const auto& element : array) {
        // An array at depth 0 has its elements at four spaces and its closing bracket at the
        // margin; a nested one shifts both by four.
        append_indent(out, depth + 1);
        append_value(out, element, depth + 1);
        out += ",\n";
    }
    append_indent(out, depth);
    out += ']';
}

// An inline table can only appear inside an array; settings records never put one there, but
// the emitter still writes valid TOML for it.
void append_inline_table(std::string& out, const TomlTable& table, int depth)
{
    out += '{';
    bool first = true;
    for (const auto& [key, value] : table.entries) {
        out += first ? " " : ", ";
        first = false;
        append_key(out, key);
        out += " = ";
        append_value(out, value, depth);
    }
    out += first ? "}" : " }";
}

void append_value(std::string& out, const TomlValue& value, int depth)
{
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                append_string(out, v);
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                out += std::to_string(v);
            } else if constexpr (std::is_same_v<V, TomlArray>) {
                append_array(out, v, depth);
            } else {
                append_inline_table(out, v, depth);
            }
        },
        value.value);
}

void append_table(std::string& out, const TomlTable& table, const std::string& header)
{
    // Plain entries must come before the sub-tables: once a [header] line is written, TOML gives
    // the keys that follow to that table.
    for (const auto& [key, value] : table.entries) {
        if (std::holds_alternative<TomlTable>(value.value)) {
            continue;
        }
        append_key(out, key);
        out += " = ";
        append_value(out, value, 0);
        out += '\n';
    }
    for (const auto& [key, value] : table.entries) {
        const auto* sub = std::get_if<TomlTable>(&value.value);
        if (sub == nullptr) {
            continue;
        }
        std::string name = header;
        if (!name.empty()) {
            name += '.';
        }
        // The key is quoted on its own before it joins the path: "x y" under "a" gives [a.'x y'],
        // and a dot inside a key does not split it.
        append_key(name, key);
        if (!out.empty()) {
            out += '\n';
        }
        out += '[' + name + "]\n";
        append_table(out, *sub, name);
    }
}

} // namespace

void TomlTable::add(std::string key, TomlValue value)
{
    // Entries are not searched, so the caller must add each key once: TOML refuses a table that
    // defines a key twice.
    entries.emplace_back(std::move(key), std::move(value));
}

std::string emit_toml(const TomlTable& document)
{
    std::string out;
    append_table(out, document, "");
    return out;
}

} // namespace qel_common::config
